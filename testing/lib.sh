# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by shell tests: a private work folder removed on exit, and checks
# that print what differed. Each failed check counts; `finish` ends the test
# with the summary line and status 1 when any check failed.

set -u
TEST_TMP=$(mktemp -d "${TMPDIR:-/tmp}/suite-test.XXXXXX") || exit 1
_cleanups=()
_failures=0
_checks=0

# on_exit COMMAND...: run COMMAND (a shell word list) when the test ends.
on_exit() { _cleanups+=("$*"); }

_run_cleanups() {
  local i
  for ((i = ${#_cleanups[@]} - 1; i >= 0; i--)); do
    eval "${_cleanups[$i]}" || true
  done
  rm -rf "$TEST_TMP"
}
trap _run_cleanups EXIT

fail() {
  _failures=$((_failures + 1))
  echo "FAIL: $*" >&2
}

# check_eq WHAT EXPECTED ACTUAL
check_eq() {
  _checks=$((_checks + 1))
  if [ "$2" != "$3" ]; then
    fail "$1"
    printf '  expected: %q\n  actual:   %q\n' "$2" "$3" >&2
  fi
}

# check COMMAND...: the command must succeed.
check() {
  _checks=$((_checks + 1))
  if ! "$@"; then
    fail "$*"
  fi
}

finish() {
  echo "$((_checks - _failures)) passed, $_failures failed"
  [ "$_failures" -eq 0 ]
  exit $?
}
