#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs every micro-benchmark the monitor builds (skyhark_bench_*).
set -euo pipefail
shopt -s nullglob
for binary in "$BENCH_BUILD"/skyhark/skyhark_bench_*; do
  [ -x "$binary" ] || continue
  name=$(basename "$binary")
  echo "### $name"
  "$binary" --benchmark_out="$BENCH_OUT/$name.json" --benchmark_out_format=json "$@"
done
