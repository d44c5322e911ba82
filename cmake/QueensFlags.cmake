# Flags shared by every target of the project.
#
# Single-precision results must be bit-exact: no contraction into fused
# multiply-add, and nothing that implies -ffast-math.
add_compile_options(-ffp-contract=off -fno-fast-math)

add_compile_options(
  -Wall -Wextra -Wconversion -Wsign-conversion -Wshadow -Wdouble-promotion)
if(QUEENS_WERROR)
  add_compile_options(-Werror)
endif()

if(QUEENS_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# queens_test(name source... LIBS lib...) builds one GoogleTest program and
# registers its cases with ctest.
function(queens_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

# queens_library(name DEPS dep...) makes the library of one subsystem folder
# from its .cpp files (main.cpp excepted), its test program from
# tests/*.cpp and its benchmark program from bench/*_bench.cpp, when
# there are any.
function(queens_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;TESTLIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(QUEENS_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(tests)
      queens_test(${name}_tests ${tests} LIBS ${name} ${ARG_TESTLIBS})
      target_compile_definitions(${name}_tests PRIVATE
        QUEENS_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        QUEENS_BINARY_DIR="${PROJECT_BINARY_DIR}")
    endif()
  endif()
  if(QUEENS_BENCHMARKS)
    file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*_bench.cpp)
    if(benches)
      add_executable(${name}_bench ${benches})
      target_link_libraries(${name}_bench PRIVATE ${name} benchmark::benchmark benchmark::benchmark_main)
    endif()
  endif()
endfunction()
