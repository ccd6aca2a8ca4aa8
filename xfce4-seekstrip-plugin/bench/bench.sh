#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Over a locate database of 1,000,000 generated paths, of which 100,000 hold
# the query in their base name and exist on disk: classify_hit per line
# (Google Benchmark); the search window shown on a private X server against
# `locate -b QUERY` in interleaved pairs, the key press to the first hit row
# drawn and the list's redraw (search_bench.cpp); and the "more..." export
# of all 100,000 hits against `locate -b QUERY | xargs -d '\n' ln -s -t DIR`
# in interleaved pairs (export_bench.cpp); and beside the system's Xfce panel,
# a left click on the icon in its notification area to the search window
# drawn against a click on the button of the panel-like window, in
# interleaved pairs of processes (tray_bench.cpp).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
testing=$here/../../testing
interleave=$here/../../tools/interleave.py
bin=$BENCH_BUILD/xfce4-seekstrip-plugin
work=$(mktemp -d "$BENCH_OUT/work.XXXXXX")
trap 'rm -rf "$work"' EXIT
query=quokka

/usr/bin/python3 "$here/make_paths.py" "$work/data" 1000000 100000 "$query"
"$testing/locate-db" --paths "$work/data/paths" "$work/locate.db" "$work/bin"
# The file manager an export opens at its end: nothing to show here.
printf '#!/bin/sh\nexit 0\n' >"$work/bin/thunar"
chmod 755 "$work/bin/thunar"

export HOME=$work/data/home
echo "### classify_hit per line"
SEEKSTRIP_BENCH_DATA=$work/data "$testing/with-xvfb" "$bin/xfce4_seekstrip_plugin_bench_classify" \
  --benchmark_out="$BENCH_OUT/classify.json" --benchmark_out_format=json "$@"

echo
echo "### the search window for \"$query\" (100,000 matching lines) against locate"
PATH=$work/bin:$PATH "$testing/with-xvfb" "$bin/seekstrip_search_bench" "$query" "${BENCH_PAIRS:-20}" \
  "$BENCH_OUT/search.md"
cat "$BENCH_OUT/search.md"

echo
echo "### \"more...\" export of the 100,000 lines against locate | xargs ln -s"
mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
echo "| export | locate, xargs, ln -s | ratio min | ratio median | ratio max | pairs |"
echo "|---:|---:|---:|---:|---:|---:|"
PATH=$work/bin:$PATH /usr/bin/python3 "$interleave" --pairs "${BENCH_EXPORT_PAIRS:-10}" --warmup 1 \
  --prepare "rm -rf '$work/links' '$work/runtime/xfce4-seekstrip' && mkdir '$work/links'" \
  --json "$BENCH_OUT/export.json" \
  export "$bin/seekstrip_export_bench $query" \
  "locate | xargs ln -s" "locate -b $query | xargs -d '\\n' ln -s -t '$work/links'"
rm -rf "$work/runtime/xfce4-seekstrip"
PATH=$work/bin:$PATH "$bin/seekstrip_export_bench" "$query"
echo
echo "($(find "$work/runtime/xfce4-seekstrip" -type l | wc -l) links per export)"

echo
echo "### a click on the tray icon to the search window drawn, against the panel-like window's button"
# Each process: 10 clicks, its median; the pairs' order swapped every other pair.
"$testing/with-xvfb" "$testing/with-xfce-panel" bash -c '
  for pair in $(seq "$1"); do
    if [ $((pair % 2)) -eq 1 ]; then order="tray window"; else order="window tray"; fi
    for form in $order; do "$2" "$form" 10 || exit 1; done
  done' tray-pairs "${BENCH_TRAY_PAIRS:-20}" "$bin/seekstrip_tray_bench" >"$BENCH_OUT/tray.txt"
/usr/bin/python3 - "$BENCH_OUT/tray.txt" <<'STATS'
import statistics, sys
lines = [line.split() for line in open(sys.argv[1])]
medians = {"tray": [], "window": []}
for form, _low, median, _high in lines:
    medians[form].append(float(median))
ratios = [t / w for t, w in zip(medians["tray"], medians["window"])]
print("| measure | min | median | max |")
print("|:---|---:|---:|---:|")
for form, name in (("tray", "tray icon click to the search window drawn"),
                   ("window", "panel-like window's button click to the search window drawn")):
    values = medians[form]
    print(f"| {name} (median of 10 clicks, per process) | {min(values):.2f} ms | "
          f"{statistics.median(values):.2f} ms | {max(values):.2f} ms |")
print(f"| ratio tray / window, per pair ({len(ratios)} pairs) | {min(ratios):.2f}x | "
      f"{statistics.median(ratios):.2f}x | {max(ratios):.2f}x |")
STATS
