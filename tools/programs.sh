# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by the scripts that take [PROGRAM...]: sets `programs` to the
# programs named on the command line, or to every program of the suite as
# the top-level CMakeLists.txt lists them.
programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  read -r -a programs < <(sed -n 's/^set(SUITE_ALL_PROGRAMS \(.*\))$/\1/p' \
    "$(dirname "${BASH_SOURCE[0]}")/../CMakeLists.txt")
  [ ${#programs[@]} -gt 0 ] || { echo "programs.sh: no SUITE_ALL_PROGRAMS line in CMakeLists.txt" >&2; exit 1; }
fi
