#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# What `cmake --install` puts in place for keysweep: the program, a desktop
# entry that validates and names the kind of program (also in German), a man
# page that formats without warnings, and the compiled German catalogue
# holding the welcome title.
. "$SUITE_TESTING/lib.sh"
stage=$SUITE_STAGE

check test -x "$stage/bin/keysweep"
desktop=$stage/share/applications/keysweep.desktop
check desktop-file-validate "$desktop"
check_eq "desktop entry runs" "Exec=keysweep" "$(grep '^Exec=' "$desktop")"
check_eq "kind of program, in plain words" "GenericName=Settings Cleaner" "$(grep '^GenericName=' "$desktop")"
check_eq "kind of program, in German" "GenericName[de]=Einstellungsbereiniger" "$(grep '^GenericName\[de\]=' "$desktop")"

man_page=$stage/share/man/man1/keysweep.1
check test -f "$man_page"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man_page" 2>&1 >/dev/null)
check_eq "man page warnings" "" "$warnings"
formatted=$(MANWIDTH=80 MAN_KEEP_FORMATTING= man -l "$man_page" 2>/dev/null | sed "s/.\x08//g")
check grep -q "gconftool-2 --load" <<<"$formatted"

# The exit status the man page gives when no display can be opened, which
# GTK's start-up decides before any window.
ASAN_OPTIONS=detect_leaks=0 env -u DISPLAY "$stage/bin/keysweep" >/dev/null 2>&1
status=$?
check_eq "exit status without a display" 1 "$status"
check grep -q "1 when it cannot open the display" <<<"$(tr -s ' \n' ' ' <<<"$formatted")"

catalogue=$stage/share/locale/de/LC_MESSAGES/keysweep.mo
check test -f "$catalogue"
check_eq "German welcome title" "Willkommen bei Keysweep" \
  "$(TEXTDOMAINDIR=$stage/share/locale LANGUAGE=de LC_ALL=C.UTF-8 gettext -d keysweep 'Welcome to Keysweep')"
finish
