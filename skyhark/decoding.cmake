# SPDX-License-Identifier: GPL-2.0-or-later
# Frame decoding, signal strength and the vendor database (skyhark_core),
# the manufacturer file generated from Debian's ieee-data registry, and their
# tests, fuzz targets and benchmarks. Included by skyhark/CMakeLists.txt.

find_file(SKYHARK_IEEE_OUI NAMES oui.csv oui.txt PATHS /usr/share/ieee-data NO_DEFAULT_PATH
          DOC "IEEE MA-L registry (oui.csv or oui.txt) the manufacturer file is made from")
if(NOT SKYHARK_IEEE_OUI)
  message(FATAL_ERROR "skyhark: no IEEE registry in /usr/share/ieee-data: install the package "
                      "ieee-data (tools/install-deps.sh) or set SKYHARK_IEEE_OUI")
endif()

set(SKYHARK_MANUF ${CMAKE_CURRENT_BINARY_DIR}/data/manuf)
add_custom_command(
  OUTPUT ${SKYHARK_MANUF}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/data
  COMMAND ${SUITE_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/data/make_manuf.py ${SKYHARK_IEEE_OUI} ${SKYHARK_MANUF}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/data/make_manuf.py ${SKYHARK_IEEE_OUI}
  COMMENT "Generating the skyhark manufacturer file from ${SKYHARK_IEEE_OUI}"
  VERBATIM)
add_custom_target(skyhark_manuf ALL DEPENDS ${SKYHARK_MANUF})
install(FILES ${SKYHARK_MANUF} DESTINATION ${CMAKE_INSTALL_DATADIR}/skyhark)

add_library(skyhark_core STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/frame_decoder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/signal_strength.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/vendor_database.cpp)
target_include_directories(skyhark_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(skyhark_core PRIVATE SKYHARK_MANUF_PATH="${SKYHARK_DATA_DIR}/manuf")
target_link_libraries(skyhark_core PUBLIC suite::common)

# Tests. The generated (not yet installed) file is named to the tests that
# read the real registry; the installed one is found through skyhark_core.
suite_gtest(PROGRAM skyhark NAME frame_decoder
            SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/frame_decoder_test.cpp
            LIBRARIES skyhark_core)
suite_gtest(PROGRAM skyhark NAME decoding_signal
            SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/decoding_signal_test.cpp
            LIBRARIES skyhark_core)
suite_gtest(PROGRAM skyhark NAME vendor_database
            SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/vendor_database_test.cpp
            LIBRARIES skyhark_core)
suite_gtest(PROGRAM skyhark NAME manuf_generated
            SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/manuf_file_test.cpp
            LIBRARIES skyhark_core
            ENVIRONMENT "SKYHARK_TEST_MANUF=${SKYHARK_MANUF}")
suite_gtest(PROGRAM skyhark NAME manuf_installed STAGED
            SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/manuf_file_test.cpp
            LIBRARIES skyhark_core)
suite_test(PROGRAM skyhark NAME manuf_generator
           COMMAND ${SUITE_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/manuf_generator_test.py
                   ${CMAKE_CURRENT_SOURCE_DIR}/data/make_manuf.py)
if(TARGET skyhark_manuf_generated_test)
  add_dependencies(skyhark_manuf_generated_test skyhark_manuf)
endif()

# Fuzz targets; CI replays their seed corpora.
suite_fuzz_target(PROGRAM skyhark NAME frame
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/frame_fuzz.cpp LIBRARIES skyhark_core
                  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/frame)
suite_fuzz_target(PROGRAM skyhark NAME manuf
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/manuf_fuzz.cpp LIBRARIES skyhark_core
                  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/manuf)

# Benchmarks; the vendor ones read the generated file.
suite_benchmark(PROGRAM skyhark NAME decoding
                SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench/decoding_bench.cpp LIBRARIES skyhark_core)
suite_benchmark(PROGRAM skyhark NAME vendor
                SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench/vendor_bench.cpp LIBRARIES skyhark_core)
if(TARGET skyhark_bench_vendor)
  target_compile_definitions(skyhark_bench_vendor PRIVATE SKYHARK_GENERATED_MANUF="${SKYHARK_MANUF}")
  add_dependencies(skyhark_bench_vendor skyhark_manuf)
endif()
