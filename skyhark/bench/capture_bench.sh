#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# capture_bench.sh: the monitor under load on the capture test network
# (needs root). 200,000 frames are sent at 10,000 and 50,000 frames a second
# and as fast as the injector can: from 1,000 transmitters to the window
# (under Xvfb), unsorted and sorted by "Strength", and from 10 transmitters
# to text mode (listings to /dev/null); then 200,000 frames from 100,000
# transmitters to the window at 50,000 a second, for its peak memory.
# tshark -i wlan0 captures the same frames beside it as the reference.
# Prints a Markdown table: frames counted against frames sent, CPU time and
# peak memory of each; then, for each case, the minimum, median and maximum
# over the runs of the ratios monitor / tshark (frames counted, CPU time).
# BENCH_BUILD names the build folder, BENCH_OUT where the capture files and
# logs go; FRAMES and RATES override, RUNS (default 3) repeats each case,
# the cases taking turns (window, sorted, text, window, ...), a fresh pair
# of captures each time.
set -euo pipefail
here=$(dirname "$(readlink -f "$0")")
testing=$here/../../testing
if [ -z "${CAPTURE_TESTNET_PEER:-}" ]; then
  exec "$testing/with-capture-testnet" "$0" "$@"
fi
build=${BENCH_BUILD:?}
out=${BENCH_OUT:?}
frames=${FRAMES:-200000}
rates=(${RATES:-10000 50000 0})
runs=${RUNS:-3}
load=$build/skyhark/skyhark_capture_load
maker=$build/skyhark/skyhark-make-capture
mkdir -p "$out"
printf 'load\t1000\t%s\n' "$frames" | "$maker" "$out/load-1000.pcap"
printf 'load\t10\t%s\n' "$frames" | "$maker" "$out/load-10.pcap"
printf 'load\t100000\t%s\n' "$frames" | "$maker" "$out/load-100000.pcap"
: >"$out/ratios.tsv"
ifconfig wlan0 up

sockets() { echo $(($(wc -l </proc/net/packet) - 1)); }

# run_pair MODE CAPTURE RATE: the monitor and tshark on the same frames.
run_pair() {
  local mode=$1 capture=$2 rate=$3 before tshark_pid monitor
  before=$(sockets)
  /usr/bin/time -f 'tshark cpu %U %S peak_kib %M' -o "$out/tshark.time" \
    tshark -i wlan0 -q -w /dev/null >"$out/tshark.log" 2>&1 &
  tshark_pid=$!
  for _ in $(seq 300); do
    [ "$(sockets)" -gt "$before" ] && break
    sleep 0.1
  done
  if [ "$mode" != text ]; then
    monitor=$("$testing/with-xvfb" "$load" "$mode" "$capture" "$rate" 2>&1 >/dev/null | grep '^counted')
  else
    monitor=$("$load" text "$capture" "$rate" 2>&1 >/dev/null | grep '^counted')
  fi
  sleep 1
  kill -INT "$(pgrep -P "$tshark_pid" || echo "$tshark_pid")" 2>/dev/null || true
  wait "$tshark_pid" || true
  local captured
  captured=$(grep -Eo '^[0-9]+ packets? captured' "$out/tshark.log" | grep -Eo '^[0-9]+' || echo '?')
  read -r _ _ tuser tsys _ tpeak <"$out/tshark.time" || true
  local counted sent cpu peak reached
  read -r _ counted _ sent _ cpu _ peak _ reached <<<"$monitor"
  local shown_rate=$rate shown_mode=$mode tcpu
  [ "$rate" = 0 ] && shown_rate="as fast as possible ($reached)"
  [ "$mode" = sorted ] && shown_mode="window sorted by Strength"
  [ "$capture" = "$out/load-100000.pcap" ] && shown_mode="$shown_mode, 100,000 transmitters"
  tcpu=$(awk "BEGIN {print $tuser + $tsys}")
  printf '| %s | %s | %s | %s | %s | %.2f s | %d MiB | %s | %.2f s | %d MiB |\n' \
    "$shown_mode" "$shown_rate" "$sent" "$counted" "$(awk "BEGIN {printf \"%.1f%%\", 100 * $counted / $sent}")" \
    "$cpu" "$((peak / 1024))" "$captured" "$tcpu" "$((tpeak / 1024))"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$shown_mode" "$rate" "$counted" "$captured" "$cpu" "$tcpu" \
    "$((peak / 1024))" >>"$out/ratios.tsv"
}

echo "| mode | rate (frames/s) | sent | counted | counted/sent | CPU | peak memory | tshark captured | tshark CPU | tshark peak |"
echo "|:---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for rate in "${rates[@]}"; do
  for ((run = 1; run <= runs; run++)); do
    run_pair window "$out/load-1000.pcap" "$rate"
    run_pair sorted "$out/load-1000.pcap" "$rate"
    run_pair text "$out/load-10.pcap" "$rate"
  done
done
for ((run = 1; run <= runs; run++)); do
  run_pair window "$out/load-100000.pcap" 50000
done

echo
echo "| case | rate (frames/s) | runs | counted / tshark's (min, median, max) | CPU / tshark's (min, median, max) | highest peak memory |"
echo "|:---|---:|---:|---:|---:|---:|"
sort -t $'\t' -k1,1 -k2,2n -s "$out/ratios.tsv" | awk -F '\t' -f "$here/ratio_summary.awk"
