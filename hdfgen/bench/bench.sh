#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# hdfgen against what a user would otherwise run for an image of the same
# size: truncate for the sparse default, dd from /dev/zero for -s. Each
# comparison runs in interleaved pairs, the image removed outside the timing.
set -euo pipefail
hdfgen=$BENCH_STAGE/bin/hdfgen
interleave=$(dirname "$0")/../../tools/interleave.py
interleave=$(realpath "$interleave")
work=$(mktemp -d "$BENCH_OUT/work.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

header=534
one_gib=(2048 16 64)      # 2048 x 16 x 64 x 512 = 1 GiB
almost_4gib=(7987 16 64)  # 3.9 GiB
size() { echo $((header + $1 * $2 * $3 * 512)); }

echo "| A median | B median | A/B min | A/B median | A/B max | pairs |"
echo "|---|---|---|---|---|---|"
"$interleave" --pairs 60 --warmup 5 --cleanup "rm -f a.hdf" \
  "hdfgen 1 GiB" "$hdfgen ${one_gib[*]} a.hdf" \
  "truncate -s 1 GiB" "truncate -s $(size "${one_gib[@]}") a.hdf"
"$interleave" --pairs 60 --warmup 5 --cleanup "rm -f a.hdf" \
  "hdfgen 3.9 GiB" "$hdfgen ${almost_4gib[*]} a.hdf" \
  "truncate -s 3.9 GiB" "truncate -s $(size "${almost_4gib[@]}") a.hdf"
"$interleave" --pairs 20 --warmup 1 --cleanup "rm -f a.hdf" \
  "hdfgen -s 1 GiB" "$hdfgen -s ${one_gib[*]} a.hdf" \
  "dd bs=1M 1 GiB" "dd if=/dev/zero of=a.hdf bs=1M count=1024 status=none"

rm -f a.hdf
/usr/bin/time -f "peak memory of hdfgen -s 1 GiB: %M KiB" "$hdfgen" -s "${one_gib[@]}" a.hdf
