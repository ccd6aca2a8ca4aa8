#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# tools/fuzz.sh TARGET [SECONDS] [libFuzzer options...]
# Builds the libFuzzer targets with clang into build/fuzz and runs TARGET
# (for example skyhark_fuzz_frame) for SECONDS (default 600) on a copy of its
# seed corpus in build/fuzz/corpus/TARGET; crashes land in build/fuzz/crashes/
# (FUZZ_BUILD_DIR names another build folder).
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: tools/fuzz.sh TARGET [SECONDS] [options...]" >&2; exit 2; }
target=$1
seconds=${2:-600}
shift $(( $# >= 2 ? 2 : 1 ))
./tools/install-deps.sh

build=$(realpath -m "${FUZZ_BUILD_DIR:-build/fuzz}")
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFUZZ=ON -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target "$target" >/dev/null
binary=$(find "$build" -type f -name "$target" -perm -u+x | head -n 1)
[ -n "$binary" ] || { echo "fuzz: no target $target" >&2; exit 1; }

program=${target%%_fuzz_*}
seeds=$(find . -path ./build -prune -o -type d -path "*/fuzz/corpus/${target#*_fuzz_}" -print | head -n 1)
corpus=$build/corpus/$target
mkdir -p "$corpus" "$build/crashes"
[ -n "$seeds" ] && cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
echo "fuzzing $target ($program) for $seconds s, corpus $corpus"
"$binary" -max_total_time="$seconds" -artifact_prefix="$build/crashes/" -print_final_stats=1 "$@" "$corpus"
