#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Every with-* helper keeps the same time limit: past WITH_TIMEOUT seconds
# the command is stopped, the helper says so and exits with 124, and what it
# started is gone; within the limit the command's own status comes back.
. "$SUITE_TESTING/lib.sh"
. "$SUITE_TESTING/processes.sh"

# Each case: the wrappers to chain, outermost first.
cases=("with-xvfb" "with-xvfb with-atspi" "with-gconf")

for case in "${cases[@]}"; do
  read -r -a chain <<<"$case"
  wrappers=()
  for name in "${chain[@]}"; do
    wrappers+=("$SUITE_TESTING/$name")
  done

  WITH_TIMEOUT=30 "${wrappers[@]}" sh -c 'exit 5'
  check_eq "$case: status within the limit" 5 "$?"

  start=$SECONDS
  WITH_TIMEOUT=2 "${wrappers[@]}" sh -c 'echo $$ >"$0"; exec sleep 60' "$TEST_TMP/pid" \
    >"$TEST_TMP/out" 2>"$TEST_TMP/err"
  check_eq "$case: status past the limit" 124 "$?"
  check test $((SECONDS - start)) -lt 20
  # Chained helpers share the limit: the outermost, started first, says so.
  check grep -q "^${chain[0]}: stopped after 2 seconds: " "$TEST_TMP/err"
  pid=$(cat "$TEST_TMP/pid")
  check_eq "$case: the command is gone" no "$(alive "$pid" && echo yes || echo no)"

  WITH_TIMEOUT=soon "${wrappers[@]}" true 2>"$TEST_TMP/err"
  check_eq "$case: a limit that is no number" 2 "$?"
done
finish
