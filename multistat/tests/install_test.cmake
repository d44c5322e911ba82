# Installs the multistat component of the build in BINARY_DIR under
# WORK_DIR/prefix, then configures, builds and runs the project in
# CONSUMER_DIR against it, with LINK_FLAGS for its link, and compares the
# program's report.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run("install" ${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${prefix} --component multistat)
if(NOT EXISTS ${prefix}/include/multistat/multistat.h)
  message(FATAL_ERROR "include/multistat/multistat.h is not installed")
endif()
file(GLOB_RECURSE config ${prefix}/*/queensConfig.cmake)
if(NOT config)
  message(FATAL_ERROR "queensConfig.cmake is not installed")
endif()

run("configure" ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix}
    "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
run("build" ${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run("the consumer program" ${WORK_DIR}/build/consumer)

string(CONCAT expected
  "\n"
  "    order   eigenvalue   variance   cumulative\n"
  "       1       3.0000     0.7500      0.7500\n"
  "       2       1.0000     0.2500      1.0000\n"
  "\n"
  "    column eigenvectors\n"
  "       1   0.707   0.707\n"
  "       2   0.707  -0.707\n")
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "report differs; got:\n${out}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
