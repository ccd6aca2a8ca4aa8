#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# testing/with-gconf gives the command a private database and daemon, passes
# its exit status on, and leaves no daemon and no folder behind.
. "$SUITE_TESTING/lib.sh"
with_gconf=$SUITE_TESTING/with-gconf

inner=$TEST_TMP/inner.sh
cat >"$inner" <<'INNER'
gconftool-2 --set /apps/check/key --type string private || exit 10
echo "home=$HOME"
echo "dir=$WITH_GCONF_DIR"
echo "value=$(gconftool-2 --get /apps/check/key)"
ls "$HOME/.gconf/apps/check" >/dev/null || exit 11
echo "pids=$(tr '\n' ' ' <"$WITH_GCONF_PIDS")"
exit 7
INNER
"$with_gconf" bash "$inner" >"$TEST_TMP/out" 2>"$TEST_TMP/err"
check_eq "exit status of the command" 7 "$?"
home=$(sed -n 's/^home=//p' "$TEST_TMP/out")
dir=$(sed -n 's/^dir=//p' "$TEST_TMP/out")
check_eq "value in the private database" private "$(sed -n 's/^value=//p' "$TEST_TMP/out")"
check_eq "HOME lies in the temporary folder" "$dir/home" "$home"
check test ! -e "$HOME/.gconf/apps/check"
check test ! -e "$dir"
pids=$(sed -n 's/^pids=//p' "$TEST_TMP/out")
check test -n "$pids"
for pid in $pids; do
  state=$(sed -n 's/^State:[[:space:]]*\(.\).*/\1/p' "/proc/$pid/status" 2>/dev/null)
  check_eq "gconfd-2 $pid stopped" "" "${state/Z/}"
done

"$with_gconf" true
check_eq "a command that starts no daemon" 0 "$?"

# A command that overruns its bound is stopped with its daemon and folder.
cat >"$inner" <<'INNER'
gconftool-2 --set /apps/check/key --type int 1 || exit 10
echo "dir=$WITH_GCONF_DIR"
echo "pids=$(tr '\n' ' ' <"$WITH_GCONF_PIDS")"
exec sleep 60
INNER
start=$SECONDS
WITH_TIMEOUT=2 "$with_gconf" bash "$inner" >"$TEST_TMP/out" 2>"$TEST_TMP/err"
check_eq "exit status past the bound" 124 "$?"
check test $((SECONDS - start)) -lt 30
check grep -q "stopped after 2 seconds" "$TEST_TMP/err"
check test ! -e "$(sed -n 's/^dir=//p' "$TEST_TMP/out")"
for pid in $(sed -n 's/^pids=//p' "$TEST_TMP/out"); do
  state=$(sed -n 's/^State:[[:space:]]*\(.\).*/\1/p' "/proc/$pid/status" 2>/dev/null)
  check_eq "gconfd-2 $pid stopped" "" "${state/Z/}"
done
finish
