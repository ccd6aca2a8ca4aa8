#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Xfce panel helper gives a notification area before the command starts,
# keeps the command's own environment, passes the exit status through and
# leaves no panel, settings daemon or bus behind, even when it is killed.
. "$SUITE_TESTING/lib.sh"
. "$SUITE_TESTING/processes.sh"
helper=$SUITE_TESTING/with-xfce-panel
probe=$SUITE_TESTING/tray_probe.py
gone() { alive "$1" && echo no || echo yes; }

# The panel's children (its plugin wrappers, xfconfd's bus) by their parent.
descendants() {
  local pid child
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    echo "$child"
    descendants "$child"
  done
}

# The helper's own clean-up, seen while the X server still runs (with-xvfb
# would stop whatever is left).
run() {
  "$SUITE_TESTING/with-xvfb" bash -c '
    "$0" sh -c "
      echo \"\$WITH_TRAY_OWNER \$WITH_XFCE_PANEL_PID \$HOME\" >&3
      /usr/bin/python3 \"\$0\" wait 0 >&3
      xdotool search --sync --onlyvisible --class \"^xfce4-panel\$\" getwindowgeometry |
        sed -n \"s/.*Geometry: //p\" >&3
      exit 5" "$1" 3>"$2"
    status=$?
    . "$(dirname "$1")/processes.sh"
    panel=$(head -n 1 "$2" | cut -d" " -f2)
    alive "$panel" && echo yes >"$2.left"
    exit $status' "$helper" "$probe" "$TEST_TMP/out"
}
HOME=/command/home XFCE_PANEL_SIZE=40 run
check_eq "exit status passed through" 5 "$?"
[ -e "$TEST_TMP/out.left" ] && fail "the helper left its panel running"
out=$(cat "$TEST_TMP/out")
read -r owner panel home <<<"$(printf '%s\n' "$out" | sed -n 1p)"
case $owner in
  0x[0-9a-f]*) ;;
  *) fail "no tray owner given: $owner" ;;
esac
check_eq "the tray is up when the command starts" "$owner" "$(printf '%s\n' "$out" | sed -n 2p)"
check_eq "the command keeps its HOME" /command/home "$home"
check_eq "the panel along the top, as thick as asked" 1280x41 "$(printf '%s\n' "$out" | sed -n '3,$p' | grep -v '^10x10$')"
check_eq "panel stopped" yes "$(gone "$panel")"

# Killed while the command runs: the panel, its plugins and its daemon go too.
"$SUITE_TESTING/with-xvfb" "$helper" sh -c \
  'echo "$WITH_XFCE_PANEL_PID" >"$0"; sleep 60' "$TEST_TMP/killed" &
victim=$!
for _ in $(seq 100); do [ -s "$TEST_TMP/killed" ] && break; sleep 0.1; done
panel=$(cat "$TEST_TMP/killed")
children=$(descendants "$panel")
[ -n "$children" ] || fail "the panel runs no plugin of its own"
kill -TERM "$victim"
wait "$victim" 2>/dev/null
check_eq "panel stopped after TERM" yes "$(gone "$panel")"
for child in $children; do
  check_eq "panel child $child stopped" yes "$(gone "$child")"
done

# The time limit holds, and cleans up first.
WITH_TIMEOUT=3 "$SUITE_TESTING/with-xvfb" "$helper" sh -c 'echo "$WITH_XFCE_PANEL_PID" >"$0"; sleep 60' \
  "$TEST_TMP/bounded" 2>"$TEST_TMP/bounded.err"
check_eq "stopped at the time limit" 124 "$?"
check_eq "panel stopped at the time limit" yes "$(gone "$(cat "$TEST_TMP/bounded")")"

finish
