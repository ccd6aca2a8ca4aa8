# SPDX-License-Identifier: GPL-2.0-or-later
# Tests of discovery (real Avahi daemons on a test network) and of launching
# the client (a recording stand-in on PATH, the error dialog under Xvfb).

# Prints the discovery table on request; the discovery tests drive it.
add_executable(deskhop_discovery_watch tests/discovery_watch.cpp)
target_link_libraries(deskhop_discovery_watch PRIVATE deskhop_core)

add_executable(deskhop_standin tests/deskhop_standin.c)
set_target_properties(deskhop_standin PROPERTIES OUTPUT_NAME deskhop-standin)

add_executable(deskhop_launch_test tests/launch_test.cpp)
target_link_libraries(deskhop_launch_test PRIVATE deskhop_core GTest::gtest suite::common)
target_compile_definitions(deskhop_launch_test PRIVATE
  DESKHOP_STANDIN="$<TARGET_FILE:deskhop_standin>")
suite_test(PROGRAM deskhop-applet NAME launch XVFB COMMAND $<TARGET_FILE:deskhop_launch_test>)

# Each runs on a test network of its own, so they can run side by side.
foreach(group TableFollowsTheNetwork DaemonComesAndGoes)
  suite_test(PROGRAM deskhop-applet NAME discovery.${group} TIMEOUT 240
             COMMAND ${SUITE_TESTING_DIR}/avahi-testnet ${SUITE_PYTHON}
                     ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_discovery.py ${group}
             ENVIRONMENT "DESKHOP_DISCOVERY_WATCH=$<TARGET_FILE:deskhop_discovery_watch>")
endforeach()

suite_test(PROGRAM deskhop-applet NAME testnet COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/testnet_test.sh)
