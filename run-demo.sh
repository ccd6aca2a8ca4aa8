#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# run-demo.sh [PROGRAM...]
# Installs what is missing, builds a release build, installs it into a
# staging prefix and shows each program (all by default) at work on sample data. Logs and
# screenshots go to demo-output/; GUI programs run under a private Xvfb when
# there is no display. DEMO_TIMEOUT bounds each program's demo (600 s).
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh

. tools/programs.sh "$@"
build=${DEMO_BUILD_DIR:-build/release}
stage=$PWD/$build/stage
cmake -S . -B "$build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF -DCMAKE_INSTALL_PREFIX="$stage" \
  "-DSUITE_PROGRAMS=$(IFS=';'; echo "${programs[*]}")" >/dev/null
cmake --build "$build" >/dev/null
cmake --install "$build" >/dev/null

out=$PWD/${DEMO_OUT_DIR:-demo-output}
rm -rf "$out"
mkdir -p "$out"
export DEMO_STAGE=$stage DEMO_OUT=$out DEMO_TESTING=$PWD/testing

echo "Installed into $stage; logs and screenshots go to ${out#$PWD/}/."
status=0
for program in "${programs[@]}"; do
  demo=$program/demo.sh
  [ -x "$demo" ] || continue
  echo
  echo "== $program =="
  # A demo that hangs fails, and the others still run.
  if ! timeout -k 10 "${DEMO_TIMEOUT:-600}" "./$demo"; then
    echo "($program: the demo failed or ran past ${DEMO_TIMEOUT:-600} s; see ${out#$PWD/}/$program.log)"
    status=1
  fi
done
echo
echo "Done. Everything shown is in ${out#$PWD/}/."
exit $status
