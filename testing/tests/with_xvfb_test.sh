#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Xvfb helper gives a working display, passes the exit status through and
# leaves no server behind, even when the command is killed.
. "$SUITE_TESTING/lib.sh"
helper=$SUITE_TESTING/with-xvfb

# The server's socket file is no proof: parallel tests reuse a display number
# as soon as it is free. The server's process is.
. "$SUITE_TESTING/processes.sh"
gone() { alive "$1" && echo no || echo yes; }

out=$("$helper" sh -c 'echo "$DISPLAY $WITH_XVFB_PID"; xdpyinfo >/dev/null && echo ok')
read -r display server <<<"$(printf '%s\n' "$out" | sed -n 1p)"
check_eq "xdpyinfo reaches the display" ok "$(printf '%s\n' "$out" | sed -n 2p)"
case $display in
  :[0-9]*) ;;
  *) fail "DISPLAY looks wrong: $display" ;;
esac
check_eq "server stopped" yes "$(gone "$server")"

"$helper" sh -c 'exit 7'
check_eq "exit status passed through" 7 "$?"

# Two at once get different displays.
"$helper" sh -c 'echo "$DISPLAY"; sleep 1' >"$TEST_TMP/a" &
a=$!
"$helper" sh -c 'echo "$DISPLAY"; sleep 1' >"$TEST_TMP/b"
wait "$a"
[ "$(cat "$TEST_TMP/a")" != "$(cat "$TEST_TMP/b")" ] || fail "parallel runs shared a display"

# A helper that is terminated still stops its server.
"$helper" sh -c 'echo "$WITH_XVFB_PID" >"$0"; sleep 60' "$TEST_TMP/killed" &
victim=$!
for _ in $(seq 50); do [ -s "$TEST_TMP/killed" ] && break; sleep 0.1; done
kill -TERM "$victim"
wait "$victim" 2>/dev/null
check_eq "server stopped after TERM" yes "$(gone "$(cat "$TEST_TMP/killed")")"

finish
