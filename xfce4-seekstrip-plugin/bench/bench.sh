#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Over a locate database of 1,000,000 generated paths, of which 100,000 hold
# the query in their base name and exist on disk: classify_hit per line
# (Google Benchmark), and the whole search against `locate -b QUERY` with
# its output thrown away, in the same run (search_bench.cpp).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
testing=$here/../../testing
bin=$BENCH_BUILD/xfce4-seekstrip-plugin
work=$(mktemp -d "$BENCH_OUT/work.XXXXXX")
trap 'rm -rf "$work"' EXIT
query=quokka

/usr/bin/python3 "$here/make_paths.py" "$work/data" 1000000 100000 "$query"
"$testing/locate-db" --paths "$work/data/paths" "$work/locate.db" "$work/bin"

export HOME=$work/data/home
echo "### classify_hit per line"
SEEKSTRIP_BENCH_DATA=$work/data "$testing/with-xvfb" "$bin/xfce4_seekstrip_plugin_bench_classify" \
  --benchmark_out="$BENCH_OUT/classify.json" --benchmark_out_format=json "$@"

echo
echo "### search for \"$query\" (100,000 matching lines) against locate"
PATH=$work/bin:$PATH "$testing/with-xvfb" "$bin/seekstrip_search_bench" "$query" "${BENCH_RUNS:-20}" \
  "$BENCH_OUT/search.md"
cat "$BENCH_OUT/search.md"
