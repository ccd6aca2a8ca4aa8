#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# installed_files_test.sh STAGE: what the install put where panels and menus
# look, and the exit status of a command line that gives no plugin. Under
# testing/with-xvfb, so that only the options can fail.
. "$SUITE_TESTING/lib.sh"
stage=$1
program=$stage/libexec/xfce4/panel-plugins/xfce4-seekstrip-plugin
registration=$stage/share/xfce4/panel-plugins/seekstrip.desktop
entry=$stage/share/applications/xfce4-seekstrip-plugin.desktop
manual=$stage/share/man/man1/xfce4-seekstrip-plugin.1

check test -x "$program"
# The panel starts what the registration names; the menu what the entry names.
check_eq "registration Exec" "X-XFCE-Exec=$program" "$(grep '^X-XFCE-Exec=' "$registration")"
check_eq "registration group" "[Xfce Panel]" "$(grep -m1 '^\[' "$registration")"
check_eq "desktop entry Exec" "Exec=$program" "$(grep '^Exec=' "$entry")"
check desktop-file-validate "$entry"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)
check_eq "man page warnings" "" "$warnings"
check_eq "man page name" "xfce4-seekstrip-plugin - a locate search button for the panel" \
  "$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$manual" 2>/dev/null | sed -n '/^NAME/{n;s/^ *//;s/\xe2\x80\x90/-/g;p}')"

# Command lines that give no plugin end with status 1 and say why.
# 0x1fffff lies among the X server's own ids, where no window is.
for args in "--bogus" "--socket-id=abc" "--socket-id=0x1fffff" "--size=0" "--plugin-name=../x" "--plugin-name=.." "--unique-id=a/b" "extra"; do
  # shellcheck disable=SC2086
  HOME=$TEST_TMP timeout 20 "$program" $args >"$TEST_TMP/out" 2>"$TEST_TMP/err"
  status=$?
  check_eq "status for $args" 1 "$status"
  check test -s "$TEST_TMP/err"
done

# Without a display GTK's start-up ends the program with 1 before any
# option is read; the man page gives that status too.
ASAN_OPTIONS=detect_leaks=0 HOME=$TEST_TMP env -u DISPLAY timeout 20 "$program" --window >/dev/null 2>&1
status=$?
check_eq "exit status without a display" 1 "$status"
check grep -q "1 also when the display cannot be opened" \
  <<<"$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$manual" 2>/dev/null | tr -s ' \n' ' ')"
finish
