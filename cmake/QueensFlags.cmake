# Flags and helpers shared by every target of the project.

# queens_flags carries the compile and link flags of the project's own
# targets; each library, program, test and benchmark links it PRIVATE, so
# none of them reaches an installed consumer. Single-precision results must
# be bit-exact: no contraction into fused multiply-add, and nothing that
# implies -ffast-math.
add_library(queens_flags INTERFACE)
target_compile_options(queens_flags INTERFACE
  -ffp-contract=off -fno-fast-math
  -Wall -Wextra -Wconversion -Wsign-conversion -Wshadow -Wdouble-promotion
  $<$<BOOL:${QUEENS_WERROR}>:-Werror>)
if(QUEENS_SANITIZE)
  target_compile_options(queens_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(queens_flags INTERFACE -fsanitize=address,undefined)
endif()

# The fuzz build instruments all code for libFuzzer's coverage and runs it
# under AddressSanitizer and UndefinedBehaviorSanitizer; only the fuzz
# targets link libFuzzer's main.
if(QUEENS_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "The fuzz targets need clang (the fuzz preset uses clang++)")
  endif()
  target_compile_options(queens_flags INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  target_link_options(queens_flags INTERFACE -fsanitize=address,undefined)
endif()

# queens_target_flags(target) gives one target the project's flags. The
# generator expression keeps the flags target out of the installed package.
function(queens_target_flags target)
  target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:queens_flags>)
endfunction()

# queens_executable(name SOURCES source... LIBS lib...) builds one program of
# the project.
function(queens_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  queens_target_flags(${name})
endfunction()

# queens_test(name SOURCES source... LIBS lib... [LABELS label...]
# [TIMEOUT seconds]) builds one GoogleTest program, with the shared test
# support of tests/support/, and registers its cases with ctest.
function(queens_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  queens_executable(${name} SOURCES ${ARG_SOURCES}
    LIBS ${ARG_LIBS} queens_test_support GTest::gtest GTest::gtest_main)
  set(properties "")
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(ARG_TIMEOUT)
    list(APPEND properties TIMEOUT ${ARG_TIMEOUT})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# queens_skipped_test(name label reason) stands for the tests of a part that
# is not built: a test that says why and is counted as skipped.
function(queens_skipped_test name label reason)
  if(QUEENS_TESTS)
    add_test(NAME ${name} COMMAND sh -c "echo 'skipped: ${reason}'; exit 77")
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 LABELS ${label})
  endif()
endfunction()

# queens_fuzzer(name SOURCES source... LIBS lib...) builds one libFuzzer
# target; its seed corpus is the folder seeds/ beside its source. The target
# `fuzzers` builds every one this configuration has (the window's only with
# Qt 6).
function(queens_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  queens_executable(${name} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
  endif()
  add_dependencies(fuzzers ${name})
endfunction()

# queens_library(name SOURCES source... [PUBLIC_DEPS lib...]
# [PRIVATE_DEPS lib...] [TESTS source...] [TEST_LIBS lib...]
# [BENCHMARKS source...]) makes the static library of one subsystem folder,
# its test program name_tests and its benchmark program name_bench, both
# with the test support of tests/support/. A dependency is PUBLIC only when
# the library's own headers include its headers. Every library is included
# from the project root ("recordio/statements.h").
function(queens_library name)
  cmake_parse_arguments(ARG "" ""
    "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS;TESTS;TEST_LIBS;BENCHMARKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  queens_target_flags(${name})
  if(QUEENS_TESTS AND ARG_TESTS)
    queens_test(${name}_tests SOURCES ${ARG_TESTS} LIBS ${name} ${ARG_TEST_LIBS})
    target_compile_definitions(${name}_tests PRIVATE
      QUEENS_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      QUEENS_BINARY_DIR="${PROJECT_BINARY_DIR}")
  endif()
  if(QUEENS_BENCHMARKS AND ARG_BENCHMARKS)
    queens_executable(${name}_bench SOURCES ${ARG_BENCHMARKS}
      LIBS ${name} queens_test_support benchmark::benchmark benchmark::benchmark_main)
  endif()
endfunction()

# queens_check_flags() stops the configuration when a target that compiles
# code in this tree does not link queens_flags: without it the target would
# build without -ffp-contract=off.
function(queens_check_flags)
  set(missing "")
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        get_target_property(libs ${target} LINK_LIBRARIES)
        if(NOT libs MATCHES "queens_flags")
          list(APPEND missing ${target})
        endif()
      endif()
    endforeach()
  endwhile()
  if(missing)
    list(JOIN missing ", " missing)
    message(FATAL_ERROR "Targets built without queens_flags (see cmake/QueensFlags.cmake): ${missing}")
  endif()
endfunction()
