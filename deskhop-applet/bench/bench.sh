#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The connection menu built from 10, 1,000 and 5,000 profile files and 100
# discovered servers, press to shown, under a private X server; then discovery
# of 100 and of 500 VNC servers on a test network, at start and in a burst,
# timed against avahi-browse in interleaved pairs (see discovery_bench.py).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
testing=$here/../../testing
menu=$BENCH_BUILD/deskhop-applet/deskhop_menu_bench

{
  echo "| profiles | discovered servers | min | median | max |"
  echo "|---|---|---|---|---|"
  for profiles in 10 1000 5000; do
    "$testing/with-xvfb" "$menu" "$profiles" 100 "${BENCH_RUNS:-21}" |
      awk '{ printf "| %d | %d | %.1f ms | %.1f ms | %.1f ms |\n", $1, $2, $3, $4, $5 }'
  done
} | tee "$BENCH_OUT/menu.md"

"$testing/with-avahi-testnet" /usr/bin/python3 "$here/discovery_bench.py" \
  "$BENCH_BUILD" "$BENCH_OUT/discovery.md" 100 500
