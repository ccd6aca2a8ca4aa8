#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# leak_checks_test.sh PROBE: under the suite's ASAN_OPTIONS and LSAN_OPTIONS
# (testing/lsan.supp), a program that shows GTK widgets and frees them has no
# leak report, and one that leaks list stores with rows and a label is
# reported, the leaks named by the frames that made them.
. "$SUITE_TESTING/lib.sh"
probe=$1

"$probe" >"$TEST_TMP/clean.out" 2>&1
check_eq "no leak reported when everything is freed" 0 "$?"
grep -q LeakSanitizer "$TEST_TMP/clean.out" && { fail "leak report without a leak"; cat "$TEST_TMP/clean.out" >&2; }

"$probe" leak >"$TEST_TMP/leak.out" 2>&1
status=$?
[ "$status" -ne 0 ] || fail "leaking probe exited 0"
check grep -q "ERROR: LeakSanitizer: detected memory leaks" "$TEST_TMP/leak.out"
for frame in gtk_list_store_new gtk_list_store_insert_with_values gtk_label_new; do
  check grep -q "in $frame " "$TEST_TMP/leak.out"
done
[ "$_failures" -eq 0 ] || tail -n 60 "$TEST_TMP/leak.out" >&2
finish
