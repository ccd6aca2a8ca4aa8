#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Discovery of 100 and of 500 published VNC servers on a test network, timed
# against avahi-browse in the same run; see discovery_bench.py.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/../../testing/with-avahi-testnet" /usr/bin/python3 "$here/discovery_bench.py" \
  "$BENCH_BUILD" "$BENCH_OUT/discovery.md" 100 500
