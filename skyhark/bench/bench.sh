#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs every micro-benchmark the monitor builds (skyhark_bench_*), then, as
# root, the monitor under load on the capture test network against tshark
# (capture_bench.sh).
set -euo pipefail
shopt -s nullglob
for binary in "$BENCH_BUILD"/skyhark/skyhark_bench_*; do
  [ -x "$binary" ] || continue
  name=$(basename "$binary")
  echo "### $name"
  "$binary" --benchmark_out="$BENCH_OUT/$name.json" --benchmark_out_format=json "$@"
done
echo "### capture under load"
if [ "$(id -u)" -eq 0 ]; then
  "$(dirname "$0")/capture_bench.sh" | tee "$BENCH_OUT/capture.md"
else
  echo "(needs root for its test network: skipped)"
fi
