#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Shows the assistant at work on a sample database in a private GConf
# daemon (testing/with-gconf), under Xvfb with the accessibility bus: it is
# driven as a user would (demo_drive.py), photographed on its analysis and
# result pages, saves a backup and cleans. The program is run as installed;
# its messages go to keysweep.log.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${WITH_GCONF_DIR:-}" ]; then
  exec "$DEMO_TESTING/with-xvfb" "$DEMO_TESTING/with-atspi" "$DEMO_TESTING/with-gconf" "$0" "$@"
fi
log=$DEMO_OUT/keysweep.log
: >"$log"
shown() { echo "${1#"$PWD"/}"; }

# 1,000 generated directories of 5 keys (a fifth cleanable), and a few keys
# that read well in the list.
"$here/bench/make_database.py" 20 49 5 >"$WITH_GCONF_DIR/sample.xml"
gconftool-2 --load "$WITH_GCONF_DIR/sample.xml" >>"$log" 2>&1
gconftool-2 --set /apps/old-editor/recent_files --type list --list-type string \
  '[/home/user/notes.txt,/home/user/todo.txt]' >>"$log" 2>&1
gconftool-2 --set /apps/old-editor/font_scale --type float 1.25 >>"$log" 2>&1
gconftool-2 --set /apps/old-editor/window_title --type string 'Notes & <drafts>' >>"$log" 2>&1
gconftool-2 --set /apps/removed-player/volume --type int 80 >>"$log" 2>&1

KEYSWEEP="$DEMO_STAGE/bin/keysweep" DEMO_LOG="$log" /usr/bin/python3 "$here/demo_drive.py"
