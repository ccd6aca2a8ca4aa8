#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# tools/bench.sh [PROGRAM...]
# Builds a release build with the micro-benchmarks, installs it into its own
# prefix and runs each program's bench/bench.sh (all programs by default).
# Results, as Markdown, go to build/bench/results/PROGRAM/ and standard output
# (BENCH_BUILD_DIR names another build folder);
# copy the figures into BENCHMARKS.md with the machine they came from.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/install-deps.sh --bench

. tools/programs.sh "$@"
build=$(realpath -m "${BENCH_BUILD_DIR:-build/bench}")
cmake -S . -B "$build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=ON -DCMAKE_INSTALL_PREFIX="$build/stage" \
  "-DSUITE_PROGRAMS=$(IFS=';'; echo "${programs[*]}")" >/dev/null
cmake --build "$build" >/dev/null
cmake --install "$build" >/dev/null

echo "# machine: $(nproc) cores, $(free -g | awk '/^Mem:/ {print $2}') GiB, $(uname -r), $(date -u +%F)"
for program in "${programs[@]}"; do
  script=$program/bench/bench.sh
  [ -x "$script" ] || continue
  results=$build/results/$program
  rm -rf "$results"
  mkdir -p "$results"
  echo
  echo "## $program"
  BENCH_BUILD=$build BENCH_STAGE=$build/stage BENCH_OUT=$results "./$script"
done
