#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The connection menu built from 10, 1,000 and 5,000 profile files and 100
# discovered servers, press to shown, under a private X server, in the
# panel-like window and in the notification area; then discovery
# of 100 and of 500 VNC servers on a test network, at start and in a burst,
# timed against avahi-browse in interleaved pairs (see discovery_bench.py).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
testing=$here/../../testing
menu=$BENCH_BUILD/deskhop-applet/deskhop_menu_bench

# The window's icon pressed through its handler, the tray icon (in Debian
# 12's Xfce panel) clicked through the server; each row a run of its own,
# the two forms taking turns.
{
  echo "| form | profiles | discovered servers | min | median | max | all submenus filled, median |"
  echo "|---|---|---|---|---|---|---|"
  for profiles in 10 1000 5000; do
    for form in window tray; do
      if [ "$form" = tray ]; then
        "$testing/with-xvfb" "$testing/with-xfce-panel" "$menu" --tray "$profiles" 100 "${BENCH_RUNS:-21}"
      else
        "$testing/with-xvfb" "$menu" "$profiles" 100 "${BENCH_RUNS:-21}"
      fi | awk -v form="$form" '{ printf "| %s | %d | %d | %.1f ms | %.1f ms | %.1f ms | %.1f ms |\n",
                                         form, $1, $2, $3, $4, $5, $6 }'
    done
  done
} | tee "$BENCH_OUT/menu.md"

"$testing/with-avahi-testnet" /usr/bin/python3 "$here/discovery_bench.py" \
  "$BENCH_BUILD" "$BENCH_OUT/discovery.md" 100 500
