#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Shows the search plugin as installed, under Xvfb unless there is a display,
# in a private home with a sample tree indexed by the real plocate.
# Everything it runs is logged to xfce4-seekstrip-plugin.log.
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then
  WITH_TIMEOUT=${WITH_TIMEOUT:-120} exec "$DEMO_TESTING/with-xvfb" "$0" "$@"
fi

log=$DEMO_OUT/xfce4-seekstrip-plugin.log
work=$DEMO_OUT/xfce4-seekstrip-plugin
shown() { echo "${1#"$PWD"/}"; }
rm -rf "$work"
mkdir -p "$work"
: >"$log"

# A home with a few files of every section, indexed into a locate database;
# `locate` on PATH searches it.
home=$work/home
for f in Music/"rainy day song.mp3" Music/song-demo.ogg Videos/"songs live.mkv" \
         Pictures/songbird.png Documents/songbook.txt "Documents/old songs/notes.txt"; do
  mkdir -p "$home/$(dirname "$f")"
  echo demo >"$home/$f"
done
"$DEMO_TESTING/locate-db" "$work/locate.db" "$home" "$work/bin" >>"$log" 2>&1
export HOME=$home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime PATH=$work/bin:$PATH
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
plugin=$DEMO_STAGE/libexec/xfce4/panel-plugins/xfce4-seekstrip-plugin

# --- The plugin as a user meets it: its panel window, a search, Properties ---
wait_window() {  # wait_window NAME: the id of the shown window so named
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -1) && [ -n "$id" ] && {
      echo "$id"
      return 0
    }
    sleep 0.1
  done
  return 1
}
photo() {  # photo FILE [WINDOW]: the window, or the whole screen
  import -window "${2:-root}" "$1" >>"$log" 2>&1
}
click() {  # click WINDOW X Y BUTTON
  xdotool mousemove --window "$1" "$2" "$3"
  sleep 0.3
  xdotool click "$4"
}

echo "\$ $plugin --size=36 (started by hand: the panel-like window)" >>"$log"
"$plugin" --size=36 >>"$log" 2>&1 &
pid=$!
panel=$(wait_window "Seekstrip panel")
photo "$DEMO_OUT/seekstrip-panel.png" "$panel"
click "$panel" 10 10 1
search=$(wait_window xfce4-seekstrip-plugin)
xdotool windowfocus --sync "$search"
xdotool type --delay 80 song
sleep 2
photo "$DEMO_OUT/seekstrip-search.png"
# Escape hides the window; the menu's first entry is Properties.
xdotool key Escape
click "$panel" 10 10 3
sleep 0.5
xdotool key Down Return
wait_window Properties >/dev/null
sleep 0.5
photo "$DEMO_OUT/seekstrip-properties.png"
xdotool key Escape
sleep 0.5
# Remove (the menu's last entry) saves the settings and ends the plugin.
click "$panel" 10 10 3
sleep 0.5
xdotool key Up Return
status=0
wait "$pid" || status=$?
echo "(the plugin ended with status $status; its settings:)" >>"$log"
cat "$XDG_CONFIG_HOME/xfce4/panel/seekstrip-0.rc" >>"$log"
echo "The plugin in its panel-like window: $(shown "$DEMO_OUT/seekstrip-panel.png")"
echo "A query typed into the search window, with its hits: $(shown "$DEMO_OUT/seekstrip-search.png")"
echo "The Properties dialog: $(shown "$DEMO_OUT/seekstrip-properties.png")"
echo "Removed from its menu, it saved its settings and ended with status $status: $(shown "$log")"

# --- The search window on its own, and a "more..." export ---
# The file manager an export opens: a stand-in that lists what it was given.
cat >"$work/bin/thunar" <<'THUNAR'
#!/bin/sh
{ echo "\$ thunar $*"; ls -l "$1"; } >>"$DEMO_THUNAR_LOG"
THUNAR
chmod 755 "$work/bin/thunar"
export DEMO_THUNAR_LOG=$log
echo "\$ $plugin (again, for the search window and an export)" >>"$log"
"$plugin" >>"$log" 2>&1 &
pid=$!
panel=$(wait_window "Seekstrip panel")
click "$panel" 10 10 1
search=$(wait_window xfce4-seekstrip-plugin)
xdotool windowfocus --sync "$search"
xdotool type --delay 80 song
sleep 2
photo "$DEMO_OUT/seekstrip-window.png" "$search"
# A double click on the last row of the list, "more...", just above the
# entry, exports every hit of the query.
height=$(xwininfo -id "$search" | awk '/Height:/ {print $2}')
xdotool mousemove --window "$search" 40 $((height - 43))
sleep 0.3
xdotool click --repeat 2 --delay 80 1
for _ in $(seq 50); do
  grep -q '^\$ thunar' "$log" && break
  sleep 0.1
done
click "$panel" 10 10 3
sleep 0.5
xdotool key Up Return
wait "$pid" || true
echo "The search window alone, each section with its hits: $(shown "$DEMO_OUT/seekstrip-window.png")"
echo "\"more...\" linked every hit of the query into the private overflow folder and"
echo "  opened it in the file manager (a stand-in that lists it into $(shown "$log"))"
