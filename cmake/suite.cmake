# SPDX-License-Identifier: GPL-2.0-or-later
# Functions every program folder uses to add its tests, fuzz targets and
# benchmarks the same way.

set(SUITE_TESTING_DIR ${PROJECT_SOURCE_DIR}/testing)
set(SUITE_PYTHON /usr/bin/python3 CACHE FILEPATH "Python with the system's modules (pyatspi, scapy)")

# Whole-program tests run what `cmake --install` put under the prefix, so the
# prefix of a test build must lie inside its build tree (run-tests.sh does so).
cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${CMAKE_INSTALL_PREFIX}" NORMALIZE SUITE_PREFIX_IS_STAGE)

set(SUITE_TEST_ENV
  "ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:check_initialization_order=1"
  "LSAN_OPTIONS=suppressions=${SUITE_TESTING_DIR}/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "G_SLICE=always-malloc"
  "G_DEBUG=gc-friendly"
  "LC_ALL=C.UTF-8"
  "SUITE_SOURCE=${PROJECT_SOURCE_DIR}"
  "SUITE_BUILD=${CMAKE_BINARY_DIR}"
  "SUITE_TESTING=${SUITE_TESTING_DIR}"
  "SUITE_STAGE=${CMAKE_INSTALL_PREFIX}"
  "SUITE_PYTHON=${SUITE_PYTHON}")

if(BUILD_TESTING AND SUITE_PREFIX_IS_STAGE)
  add_test(NAME suite.stage COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR})
  set_tests_properties(suite.stage PROPERTIES FIXTURES_SETUP suite_stage LABELS suite)
elseif(BUILD_TESTING)
  message(WARNING "CMAKE_INSTALL_PREFIX is outside the build tree: "
                  "tests of installed programs are left out")
endif()

# suite_test(PROGRAM p NAME n COMMAND cmd... [XVFB] [STAGED] [SERIAL]
#            [TIMEOUT seconds] [LABELS l...] [ENVIRONMENT VAR=value...])
# XVFB runs the command under a private X server; STAGED needs the installed tree.
function(suite_test)
  cmake_parse_arguments(T "XVFB;STAGED;SERIAL" "PROGRAM;NAME;TIMEOUT" "COMMAND;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT BUILD_TESTING)
    return()
  endif()
  if(T_STAGED AND NOT SUITE_PREFIX_IS_STAGE)
    return()
  endif()
  set(command ${T_COMMAND})
  if(T_XVFB)
    list(PREPEND command ${SUITE_TESTING_DIR}/with-xvfb)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(name ${T_PROGRAM}.${T_NAME})
  add_test(NAME ${name} COMMAND ${command} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_PROGRAM};${T_LABELS}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "${SUITE_TEST_ENV};${T_ENVIRONMENT}")
  if(T_STAGED)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED suite_stage)
  endif()
  if(T_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# suite_gtest(PROGRAM p NAME n SOURCES s... [LIBRARIES l...] plus suite_test's flags)
# One GoogleTest binary, registered as one test.
function(suite_gtest)
  cmake_parse_arguments(G "XVFB;STAGED;SERIAL" "PROGRAM;NAME;TIMEOUT" "SOURCES;LIBRARIES;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT BUILD_TESTING)
    return()
  endif()
  set(target ${G_PROGRAM}_${G_NAME}_test)
  string(MAKE_C_IDENTIFIER ${target} target)
  add_executable(${target} ${G_SOURCES})
  target_link_libraries(${target} PRIVATE ${G_LIBRARIES} GTest::gtest_main GTest::gmock suite::common)
  set(flags)
  foreach(flag XVFB STAGED SERIAL)
    if(G_${flag})
      list(APPEND flags ${flag})
    endif()
  endforeach()
  suite_test(PROGRAM ${G_PROGRAM} NAME ${G_NAME} COMMAND $<TARGET_FILE:${target}> ${flags}
             TIMEOUT ${G_TIMEOUT} LABELS ${G_LABELS} ENVIRONMENT ${G_ENVIRONMENT})
endfunction()

# suite_fuzz_target(PROGRAM p NAME n SOURCES s... [LIBRARIES l...] CORPUS dir)
# The sources define LLVMFuzzerTestOneInput. With FUZZ=ON this is a libFuzzer
# binary; otherwise it links the replay driver and CI replays the seed corpus.
function(suite_fuzz_target)
  cmake_parse_arguments(F "" "PROGRAM;NAME;CORPUS" "SOURCES;LIBRARIES" ${ARGN})
  set(target ${F_PROGRAM}_fuzz_${F_NAME})
  string(MAKE_C_IDENTIFIER ${target} target)
  if(FUZZ)
    add_executable(${target} ${F_SOURCES})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${target} PRIVATE ${F_LIBRARIES} suite::common)
  elseif(BUILD_TESTING)
    add_executable(${target} ${F_SOURCES})
    target_link_libraries(${target} PRIVATE ${F_LIBRARIES} suite_fuzz_replay suite::common)
    suite_test(PROGRAM ${F_PROGRAM} NAME fuzz_replay_${F_NAME} LABELS fuzz
               COMMAND $<TARGET_FILE:${target}> ${F_CORPUS})
  endif()
endfunction()

# suite_benchmark(PROGRAM p NAME n SOURCES s... [LIBRARIES l...])
# A Google Benchmark binary; tools/bench.sh runs it from a release build.
function(suite_benchmark)
  cmake_parse_arguments(B "" "PROGRAM;NAME" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT BUILD_BENCHMARKS)
    return()
  endif()
  set(target ${B_PROGRAM}_bench_${B_NAME})
  string(MAKE_C_IDENTIFIER ${target} target)
  add_executable(${target} ${B_SOURCES})
  target_link_libraries(${target} PRIVATE ${B_LIBRARIES} benchmark::benchmark suite::common)
endfunction()
