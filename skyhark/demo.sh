#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Shows the monitor at work on real captured frames: inside a capture test
# network of its own (testing/with-capture-testnet, root), the injector
# sends a sample capture made with the tests' frame builder to wlan0. First
# `skyhark --nogui` lists the transmitters (skyhark-text.log), then the
# window shows them under Xvfb (unless there is a display) and is
# photographed with its rows live (skyhark-window.png); the program is run
# as installed. Everything else is logged to skyhark.log.
set -euo pipefail
if [ -z "${CAPTURE_TESTNET_PEER:-}" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "the monitor needs root for its capture network; run the demo as root"
    exit 1
  fi
  exec "$DEMO_TESTING/with-capture-testnet" "$0" "$@"
fi

tools=$(dirname "$DEMO_STAGE")/skyhark
skyhark=$DEMO_STAGE/bin/skyhark
manuf=$DEMO_STAGE/share/skyhark/manuf
log=$DEMO_OUT/skyhark.log
text_log=$DEMO_OUT/skyhark-text.log
shot=$DEMO_OUT/skyhark-window.png
home=$DEMO_OUT/skyhark-home
capture=$DEMO_OUT/skyhark-sample.pcap
shown() { echo "${1#"$PWD"/}"; }
mkdir -p "$home"

sockets() { echo $(($(wc -l </proc/net/packet) - 1)); }
wait_for_socket() {  # wait_for_socket COUNT_BEFORE: the monitor's socket is open
  for _ in $(seq 200); do
    [ "$(sockets)" -gt "$1" ] && return 0
    sleep 0.05
  done
  return 1
}
inject() {  # inject RATE REPEAT
  "$CAPTURE_TESTNET_PEER" "$tools/frame_injector" --wait-carrier 20 --rate "$1" --repeat "$2" \
    "$CAPTURE_TESTNET_PEER_IF" "$capture" >>"$log"
}

if [ "${1:-}" != window ]; then
  : >"$log"
  # Five transmitters whose prefixes come from the installed manufacturer
  # file, and one that no registry names; beacons and data frames, dBm
  # and raw RSSI, and one frame that is not a capture at all.
  entry() { grep -v '^#' "$manuf" | sed -n "${1}p" | cut -f1; }
  hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
  {
    for round in 1 2 3 4 5 6; do
      printf 'beacon\t%s:10:20:30\t2\t%d\t%s\n' "$(entry 400)" $((-55 - round)) "$(hex "Home Net")"
      printf 'beacon\t%s:44:55:66\t3\t%d\t%s\n' "$(entry 2500)" $((60 - round)) "$(hex "Office-5")"
      printf 'data\t%s:0a:0b:0c\t3\t%d\n' "$(entry 9000)" $((30 + round))
      if [ "$round" = 1 ]; then
        printf 'beacon\t%s:01:02:03\t2\t-80\t%s\n' "$(entry 17000)" "$(hex "Cafe Guest")"
        printf 'beacon\t02:00:5e:12:34:56\t1\t150\t%s\n' "$(hex "lab")"
        printf 'fill\t60\t41\n'
      fi
    done
  } | "$tools/skyhark-make-capture" "$capture"

  before=$(sockets)
  HOME=$home "$skyhark" --nogui >"$text_log" 2>>"$log" &
  monitor=$!
  wait_for_socket "$before" || { echo "skyhark opened no packet socket" >>"$log"; exit 1; }
  inject 20 1
  sleep 0.5
  kill -TERM "$monitor" 2>/dev/null || true
  wait "$monitor" 2>/dev/null || true
  echo "skyhark --nogui heard the sample capture ($(grep -c '^---' "$text_log") frames listed, one"
  echo "  frame dropped with a dump); its last listing, from $(shown "$text_log"):"
  awk '/^-----/ {last = ""} {last = last "    " $0 "\n"} END {printf "%s", last}' "$text_log"
  if [ -z "${DISPLAY:-}" ]; then
    exec "$DEMO_TESTING/with-xvfb" "$0" window
  fi
fi

# The window: three transmitters keep sending, two fall silent after their
# first frame and their lights go out after 3 seconds.
before=$(sockets)
HOME=$home "$skyhark" >>"$log" 2>&1 &
monitor=$!
cleanup() {
  kill "$monitor" 2>/dev/null || true
  wait "$monitor" 2>/dev/null || true
}
trap cleanup EXIT
wait_for_socket "$before" || { echo "skyhark opened no packet socket" >>"$log"; exit 1; }
window=$(xdotool search --sync --onlyvisible --name '^Skyhark$' | head -n 1)
# At its default size: every column is in view without resizing.
inject 4 1
sleep 1.5
import -window "$window" "$shot"
echo "screenshot of window $window: $(identify -format '%w x %h' "$shot")" >>"$log"
echo "skyhark's window listed the same transmitters live, captured on its own"
echo "  wlan0; the two heard once lost their light after 3 seconds of silence."
echo "  Screenshot: $(shown "$shot"); the program's messages are in $(shown "$log")"
