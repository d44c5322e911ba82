# Runs PROGRAM on DATA and compares its standard output with the file
# EXPECTED, byte for byte.
execute_process(COMMAND ${PROGRAM} ${DATA} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with ${rc}:\n${err}")
endif()
file(READ ${EXPECTED} expected)
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "report differs from ${EXPECTED}; got:\n${out}")
endif()
