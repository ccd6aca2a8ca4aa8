# SPDX-License-Identifier: GPL-2.0-or-later
# The rc file, the Preferences and About windows and the main window
# (skyhark_ui), their images, a driver that feeds the window rows without a
# capture device, and their tests, fuzz target and benchmarks. Included by
# skyhark/CMakeLists.txt.

set(SKYHARK_UI_DIR ${CMAKE_CURRENT_SOURCE_DIR})

add_library(skyhark_ui STATIC
  ${SKYHARK_UI_DIR}/about.cpp
  ${SKYHARK_UI_DIR}/config.cpp
  ${SKYHARK_UI_DIR}/light_images.cpp
  ${SKYHARK_UI_DIR}/main_window.cpp
  ${SKYHARK_UI_DIR}/preferences.cpp)
target_include_directories(skyhark_ui PUBLIC ${SKYHARK_UI_DIR})
target_compile_definitions(skyhark_ui PRIVATE SKYHARK_PIXMAP_DIR="${SKYHARK_PIXMAP_DIR}")
target_link_libraries(skyhark_ui PUBLIC PkgConfig::SKYHARK_DEPS Threads::Threads suite::common)

install(FILES
  ${SKYHARK_UI_DIR}/data/pixmaps/onlight.png
  ${SKYHARK_UI_DIR}/data/pixmaps/offlight.png
  ${SKYHARK_UI_DIR}/data/pixmaps/statusbar.png
  ${SKYHARK_UI_DIR}/data/pixmaps/about_menu.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/pixmaps/skyhark)

# Built always, for the tests and the demo; not installed.
add_executable(skyhark-window-driver ${SKYHARK_UI_DIR}/tests/window_driver.cpp)
target_link_libraries(skyhark-window-driver PRIVATE skyhark_ui)

# Tests. Those that show images read them from the installed tree (STAGED).
suite_gtest(PROGRAM skyhark NAME rc_file
            SOURCES ${SKYHARK_UI_DIR}/tests/rc_file_test.cpp LIBRARIES skyhark_ui)
suite_gtest(PROGRAM skyhark NAME config
            SOURCES ${SKYHARK_UI_DIR}/tests/config_test.cpp LIBRARIES skyhark_ui)
suite_gtest(PROGRAM skyhark NAME window XVFB STAGED
            SOURCES ${SKYHARK_UI_DIR}/tests/window_test.cpp LIBRARIES skyhark_ui)
suite_gtest(PROGRAM skyhark NAME preferences XVFB
            SOURCES ${SKYHARK_UI_DIR}/tests/preferences_test.cpp LIBRARIES skyhark_ui)
suite_gtest(PROGRAM skyhark NAME window_threads XVFB
            SOURCES ${SKYHARK_UI_DIR}/tests/window_threads_test.cpp LIBRARIES skyhark_ui)
suite_test(PROGRAM skyhark NAME window_atspi XVFB STAGED
           COMMAND ${SUITE_TESTING_DIR}/with-atspi ${SUITE_PYTHON}
                   ${SKYHARK_UI_DIR}/tests/window_atspi_test.py $<TARGET_FILE:skyhark-window-driver>)

suite_fuzz_target(PROGRAM skyhark NAME rc_file
                  SOURCES ${SKYHARK_UI_DIR}/fuzz/rc_file_fuzz.cpp LIBRARIES skyhark_ui
                  CORPUS ${SKYHARK_UI_DIR}/fuzz/corpus/rc_file)

# Benchmarks of the window's rows; they need an X server and start one.
suite_benchmark(PROGRAM skyhark NAME window_rows
                SOURCES ${SKYHARK_UI_DIR}/bench/window_rows_bench.cpp LIBRARIES skyhark_ui)
if(TARGET skyhark_bench_window_rows)
  target_compile_definitions(skyhark_bench_window_rows PRIVATE SUITE_TESTING_DIR="${SUITE_TESTING_DIR}")
endif()
