#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The whole analysis (one update, then one examination per directory) against
# `gconftool-2 -R /` on the same database, in interleaved pairs: 5,000
# directories and 50,000 keys, a fifth of them cleanable, loaded into a
# private daemon (testing/with-gconf) from a generated entry file; then the
# assistant's analysis page against the same listing, and the assistant
# window run through by itself on it. BENCH_TOPS, BENCH_SUBDIRS and
# BENCH_KEYS change the shape (top-level directories, directories below each,
# keys in each), BENCH_PAIRS the number of pairs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${WITH_GCONF_DIR:-}" ]; then
  # Each shape in a daemon and database of its own.
  WITH_TIMEOUT=${WITH_TIMEOUT:-1800} "$here/../../testing/with-gconf" "$0" main
  WITH_TIMEOUT=${WITH_TIMEOUT:-1800} exec "$here/../../testing/with-gconf" "$0" shared
fi

analysis=$BENCH_BUILD/keysweep/keysweep_analysis
if [ "$1" = shared ]; then
  # 200 directories of two keys whose schemas lie in one directory of 5,000:
  # its listing is made once per analysis, so no examination costs more.
  echo
  echo "one shared schema directory: 200 directories, 5,000 schemas"
  "$here/make_shared_schemas.py" 200 5000 >"$WITH_GCONF_DIR/shared.xml"
  gconftool-2 --load "$WITH_GCONF_DIR/shared.xml" >/dev/null
  for run in 1 2 3 4; do
    "$analysis" --timing 2>&1 >/dev/null
  done
  exit 0
fi

tops=${BENCH_TOPS:-100} subdirs=${BENCH_SUBDIRS:-49} keys=${BENCH_KEYS:-10}
database=$WITH_GCONF_DIR/database.xml
"$here/make_database.py" "$tops" "$subdirs" "$keys" >"$database"

start=$(date +%s%N)
gconftool-2 --load "$database" >/dev/null
echo "loaded $((tops * (subdirs + 1))) directories of $keys keys each" \
  "in $((($(date +%s%N) - start) / 1000000)) ms"
# The daemon writes everything out and ends before timing starts; the next
# call starts a fresh one, and the warm-up runs fill its cache.
restart_daemon() {
  gconftool-2 --shutdown
  for ((i = 0; i < 600; i++)); do
    running=0
    while read -r pid; do
      [ -e "/proc/$pid" ] && ! grep -q '^State:.*Z' "/proc/$pid/status" && running=1
    done <"$WITH_GCONF_PIDS"
    [ $running -eq 0 ] && break
    sleep 0.1
  done
}
restart_daemon

# Interleaved pairs (A, B, A, B, ...), so that the shared machine's stalls
# fall on both sides alike.
interleave=$here/../../tools/interleave.py
pairs=${BENCH_PAIRS:-10}
{
  echo "| A median | B median | ratio min | ratio median | ratio max | pairs |"
  echo "|:---|:---|---:|---:|---:|---:|"
  "$interleave" --pairs "$pairs" --warmup 1 keysweep_analysis "$analysis" "gconftool-2 -R /" "gconftool-2 -R /"
} | tee "$BENCH_OUT/analysis.md"

echo
"$analysis"
for run in 1 2 3; do
  "$analysis" --timing 2>&1 >/dev/null
done
/usr/bin/time -f "peak memory of the analysis: %M KiB" "$analysis" 2>&1 >/dev/null
/usr/bin/time -f "peak memory of gconftool-2 -R /: %M KiB" gconftool-2 -R / 2>&1 >/dev/null

# The analysis as the user waits for it: the assistant's analysis page shown
# until its result page is shown (the whole program run, start-up included),
# against the same listing.
echo
{
  echo "| A median | B median | ratio min | ratio median | ratio max | pairs |"
  echo "|:---|:---|---:|---:|---:|---:|"
  "$here/../../testing/with-xvfb" "$interleave" --pairs "$pairs" --warmup 1 \
    "assistant analysis" "$BENCH_BUILD/keysweep/keysweep_window_timing --analysis" "gconftool-2 -R /" "gconftool-2 -R /"
} | tee "$BENCH_OUT/window_analysis.md"
"$here/../../testing/with-xvfb" sh -c 'for run in 1 2 3; do "$0" --analysis; done' \
  "$BENCH_BUILD/keysweep/keysweep_window_timing"

# Last, as they unset every cleanable key: the assistant itself under Xvfb,
# its result page, backup and cleaning timed and its repaint gaps measured,
# BENCH_CLEANINGS times (3 by default), the database loaded again before each
# and the daemon restarted.
echo
for ((run = 1; run <= ${BENCH_CLEANINGS:-3}; run++)); do
  if [ "$run" -gt 1 ]; then
    gconftool-2 --load "$database" >/dev/null
    restart_daemon
    gconftool-2 -R / >/dev/null  # the new daemon's cache filled, as for the first run
  fi
  "$here/../../testing/with-xvfb" "$BENCH_BUILD/keysweep/keysweep_window_timing" "$WITH_GCONF_DIR/backup.reg"
done | tee "$BENCH_OUT/window.txt"
ls -l "$WITH_GCONF_DIR/backup.reg" | awk '{print "backup file: " $5 " bytes"}'
