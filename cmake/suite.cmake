# SPDX-License-Identifier: GPL-2.0-or-later
# Functions every program folder uses to declare itself and to add its tests,
# fuzz targets and benchmarks the same way.

include(GoogleTest)

set(SUITE_TESTING_DIR ${PROJECT_SOURCE_DIR}/testing)

# A build with tests checks each connect<Signature> against the signal's own
# signature (common/gtk_signals.h); the packages, built without, do not.
if(BUILD_TESTING)
  add_compile_definitions(SUITE_CHECK_SIGNALS)
endif()
set(SUITE_PYTHON /usr/bin/python3 CACHE FILEPATH "Python with the system's modules (pyatspi, scapy)")

# Whole-program tests run what `cmake --install` put under the prefix, so the
# prefix of a test build must lie inside its build tree (run-tests.sh does so).
cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${CMAKE_INSTALL_PREFIX}" NORMALIZE SUITE_PREFIX_IS_STAGE)

if(TSAN)
  set(SUITE_SANITIZER_ENV
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${SUITE_TESTING_DIR}/tsan.supp")
else()
  # Full, deep stacks for leaks, so that the platform's own leaks below
  # uninstrumented GLib frames still meet their suppressions.
  set(SUITE_SANITIZER_ENV
    "ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:check_initialization_order=1:fast_unwind_on_malloc=0:malloc_context_size=64"
    "LSAN_OPTIONS=suppressions=${SUITE_TESTING_DIR}/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()
set(SUITE_TEST_ENV
  ${SUITE_SANITIZER_ENV}
  "G_SLICE=always-malloc"
  "G_DEBUG=gc-friendly"
  "LC_ALL=C.UTF-8"
  "SUITE_SOURCE=${PROJECT_SOURCE_DIR}"
  "SUITE_BUILD=${CMAKE_BINARY_DIR}"
  "SUITE_TESTING=${SUITE_TESTING_DIR}"
  "SUITE_STAGE=${CMAKE_INSTALL_PREFIX}"
  "SUITE_PYTHON=${SUITE_PYTHON}"
  "SUITE_HOME_PAGE=${SUITE_HOME_PAGE}")

if(BUILD_TESTING AND SUITE_PREFIX_IS_STAGE)
  add_test(NAME suite.stage COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR})
  set_tests_properties(suite.stage PROPERTIES FIXTURES_SETUP suite_stage LABELS suite)
elseif(BUILD_TESTING)
  message(WARNING "CMAKE_INSTALL_PREFIX is outside the build tree: "
                  "tests of installed programs are left out")
endif()

# suite_program(PROGRAM [LOG_DOMAIN domain])
# Ends a program's CMakeLists.txt: every source of the folder logs in `domain`
# (a program that links no GLib has none), and tests/CMakeLists.txt is taken
# in, now that the folder's own targets exist, when tests are built.
function(suite_program program)
  cmake_parse_arguments(P "" "LOG_DOMAIN" "" ${ARGN})
  if(P_LOG_DOMAIN)
    # For every target of the folder, those made before this call too.
    add_compile_definitions("G_LOG_DOMAIN=\"${P_LOG_DOMAIN}\"")
  endif()
  if(BUILD_TESTING AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/CMakeLists.txt)
    add_subdirectory(tests)
  endif()
endfunction()

# The command line that runs a test's command under the wrappers WITH names
# (testing/with-NAME, outermost first) with the suite's environment and the
# test's own. Each wrapper ends what it started, and stops the command with
# status 124, WITH_TIMEOUT seconds in: before the runner's own timeout, so
# cleanup always happens.
function(_suite_launcher out timeout)
  math(EXPR wrapper_timeout "${timeout} - 10")
  if(wrapper_timeout LESS 5)
    set(wrapper_timeout ${timeout})
  endif()
  set(launcher ${CMAKE_COMMAND} -E env ${SUITE_TEST_ENV} "WITH_TIMEOUT=${wrapper_timeout}" ${ARGN})
  set(${out} ${launcher} PARENT_SCOPE)
endfunction()

function(_suite_wrappers out)
  set(wrappers)
  foreach(name IN LISTS ARGN)
    set(wrapper ${SUITE_TESTING_DIR}/with-${name})
    if(NOT EXISTS ${wrapper})
      message(FATAL_ERROR "suite_test: no wrapper testing/with-${name}")
    endif()
    list(APPEND wrappers ${wrapper})
  endforeach()
  set(${out} ${wrappers} PARENT_SCOPE)
endfunction()

# Whether a test is left out of this build: a ThreadSanitizer build runs only
# the tests of threaded code, and a build installed outside its tree cannot
# run tests of the installed programs.
function(_suite_skip out staged tsan)
  if((staged AND NOT SUITE_PREFIX_IS_STAGE) OR (TSAN AND NOT tsan))
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

set(_SUITE_TEST_FLAGS STAGED SERIAL TSAN)
set(_SUITE_TEST_VALUES PROGRAM NAME TIMEOUT)
set(_SUITE_TEST_LISTS COMMAND WITH ENVIRONMENT)

# suite_test(PROGRAM p NAME n COMMAND cmd... [WITH wrapper...] [STAGED] [SERIAL]
#            [TSAN] [TIMEOUT seconds] [LABELS l...] [ENVIRONMENT VAR=value...])
# WITH runs the command under testing/with-NAME for each NAME (xvfb, atspi,
# gconf, ...), the first outermost. STAGED needs the installed tree. TSAN
# marks a test of threaded code: the ThreadSanitizer build runs those alone.
# Every test is labelled with its program (ctest -L p).
function(suite_test)
  cmake_parse_arguments(T "${_SUITE_TEST_FLAGS}" "${_SUITE_TEST_VALUES}" "LABELS;${_SUITE_TEST_LISTS}" ${ARGN})
  _suite_skip(skip "${T_STAGED}" "${T_TSAN}")
  if(NOT BUILD_TESTING OR skip)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  _suite_wrappers(wrappers ${T_WITH})
  _suite_launcher(launcher ${T_TIMEOUT} ${T_ENVIRONMENT} ${wrappers})
  set(name ${T_PROGRAM}.${T_NAME})
  add_test(NAME ${name} COMMAND ${launcher} ${T_COMMAND} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES LABELS "${T_PROGRAM};${T_LABELS}" TIMEOUT ${T_TIMEOUT})
  if(T_STAGED)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED suite_stage)
  endif()
  if(T_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# suite_gtest(PROGRAM p NAME n SOURCES s... [LIBRARIES l...] [OWN_MAIN]
#             plus suite_test's WITH, flags, TIMEOUT and ENVIRONMENT)
# A GoogleTest binary; each of its cases, whatever macro made it, is a test of
# its own (p.n.Suite.Case), run in a process of its own under the wrappers.
# OWN_MAIN: the sources bring main() (to set up GTK before the cases run).
function(suite_gtest)
  cmake_parse_arguments(G "OWN_MAIN;${_SUITE_TEST_FLAGS}" "${_SUITE_TEST_VALUES}"
                        "SOURCES;LIBRARIES;${_SUITE_TEST_LISTS}" ${ARGN})
  if(NOT BUILD_TESTING)
    return()
  endif()
  if(NOT G_TIMEOUT)
    set(G_TIMEOUT 300)
  endif()
  set(target ${G_PROGRAM}_${G_NAME}_test)
  string(MAKE_C_IDENTIFIER ${target} target)
  add_executable(${target} ${G_SOURCES})
  if(G_OWN_MAIN)
    target_link_libraries(${target} PRIVATE ${G_LIBRARIES} GTest::gtest GTest::gmock suite::common)
  else()
    target_link_libraries(${target} PRIVATE ${G_LIBRARIES} GTest::gtest_main GTest::gmock suite::common)
  endif()
  # Built in every build, so that each compiler sees every test; registered
  # only where it can run.
  _suite_skip(skip "${G_STAGED}" "${G_TSAN}")
  if(skip)
    return()
  endif()
  _suite_wrappers(wrappers ${G_WITH})
  _suite_launcher(launcher ${G_TIMEOUT} ${G_ENVIRONMENT} ${wrappers})
  # Listing the cases runs the binary too, under the same wrappers.
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
  set(props LABELS ${G_PROGRAM} TIMEOUT ${G_TIMEOUT})
  if(G_STAGED)
    list(APPEND props FIXTURES_REQUIRED suite_stage)
  endif()
  if(G_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${target} TEST_PREFIX ${G_PROGRAM}.${G_NAME}.
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES ${props})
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
