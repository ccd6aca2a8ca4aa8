#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Shows the monitor's window filled by skyhark-window-driver, which hands
# rows to the window the way the node table does, without a capture device.
# Nodes appear, are heard again and fall silent so that their light goes out;
# the window is then photographed into skyhark-window.png. The manufacturer
# texts come from the installed manufacturer file. Runs under a private Xvfb
# when there is no display. Everything is logged to skyhark.log.
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then
  exec "$DEMO_TESTING/with-xvfb" "$0" "$@"
fi

# The driver is built beside the staged tree and not installed.
driver=${SKYHARK_WINDOW_DRIVER:-$(dirname "$DEMO_STAGE")/skyhark/skyhark-window-driver}
manuf=$DEMO_STAGE/share/skyhark/manuf
log=$DEMO_OUT/skyhark.log
shot=$DEMO_OUT/skyhark-window.png
home=$DEMO_OUT/skyhark-home
shown_log=${log#"$PWD"/}
shown_shot=${shot#"$PWD"/}
mkdir -p "$home"
: >"$log"
[ -x "$driver" ] || { echo "no window driver at $driver" >>"$log"; exit 1; }

# The manufacturer of the n-th entry of the installed file, and its prefix.
entry() {
  grep -v '^#' "$manuf" | sed -n "${1}p"
}

driver_pid=
cleanup() {
  if [ -n "$driver_pid" ] && kill -0 "$driver_pid" 2>/dev/null; then
    kill "$driver_pid" 2>/dev/null
    wait "$driver_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

# Preferences would write the rc file here, not in the user's home.
coproc DRIVER { HOME=$home exec "$driver" 2>>"$log"; }
driver_pid=$DRIVER_PID

# feed MAC SSID VENDOR STRENGTH COUNT: one observation, answered by "ok".
feed() {
  printf '%s\t%s\t%s\t%s\t%s\n' "$@" >&"${DRIVER[1]}"
  local answer
  read -r -t 10 answer <&"${DRIVER[0]}" || answer="no answer"
  echo "row $1 $2 | $3 | $4% | $5 packets: $answer" >>"$log"
  [ "$answer" = ok ]
}

nodes=()
for line in 400 2500 9000 17000 26000; do
  IFS=$'\t' read -r prefix vendor < <(entry "$line")
  nodes+=("$prefix:$(printf '%02x:%02x:%02x' $((line % 251)) $((line % 13)) $((line % 97)))|$vendor")
done
ssids=("Home Net" "Office-5" "(none)" "Cafe Guest" "(none)")
strengths=(82 64 45 27 9)

# First frames: every node gets its row with its light on.
for i in "${!nodes[@]}"; do
  feed "${nodes[i]%%|*}" "${ssids[i]}" "${nodes[i]#*|}" "${strengths[i]}" 1
done
# The first three are heard again for a few seconds; the other two fall
# silent, and at 3 seconds of silence their lights go out.
for round in 2 3 4 5 6 7 8; do
  for i in 0 1 2; do
    feed "${nodes[i]%%|*}" "${ssids[i]}" "${nodes[i]#*|}" $(( strengths[i] - 3 * round + 7 )) "$round"
  done
  sleep 0.6
done
sleep 0.6

window=$(xdotool search --sync --onlyvisible --name '^Skyhark$' | head -n 1)
import -window "$window" "$shot"
echo "screenshot of window $window: $(identify -format '%w x %h' "$shot")" >>"$log"

echo "skyhark's window (the capture program is yet to come, so skyhark-window-driver"
echo "  hands it rows the way the node table will) listed five nodes, their"
echo "  manufacturers taken from the installed manufacturer file. Three were heard"
echo "  for about four seconds and keep their green light, bar and packet count;"
echo "  the other two fell silent after one frame, so the 500 ms timer put their"
echo "  lights out after 3 seconds (the default Activation Time). Screenshot:"
echo "  $shown_shot; the rows handed over are in $shown_log"
