#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what is missing, builds the suite with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. Arguments go to ctest
# (for example -L hdfgen). The exit status is ctest's.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh

build=${BUILD_DIR:-build/test}
cmake -S . -B "$build" -G Ninja -Wno-dev \
  -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DWERROR=ON -DBUILD_TESTING=ON -DBUILD_BENCHMARKS=ON \
  -DCMAKE_INSTALL_PREFIX="$PWD/$build/stage" >/dev/null
cmake --build "$build"
cd "$build"
exec ctest --output-on-failure --timeout 600 -j "$(nproc)" "$@"
