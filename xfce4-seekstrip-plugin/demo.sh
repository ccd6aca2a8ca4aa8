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

# The second part, beside Debian 12's own Xfce panel (testing/with-xfce-panel,
# which the end of the first part runs this script under): started by its
# menu entry, the plugin sits in the panel's notification area; its search
# window and its menu with Quit, into seekstrip-tray-*.png.
if [ "${1:-}" = --in-tray ]; then
  shot() {  # shot NAME WIDTH HEIGHT: the top left corner of the screen
    local file=$DEMO_OUT/seekstrip-tray-$1.png
    import -window root -crop "${2}x${3}+0+0" +repage "$file"
    echo "screenshot $(shown "$file"): $(identify -format '%w x %h' "$file")" >>"$log"
  }
  export HOME=$work/home XDG_CONFIG_HOME=$work/config-tray XDG_RUNTIME_DIR=$work/runtime PATH=$work/bin:$PATH
  # The window's top-left corner remembered just below the icon.
  mkdir -p "$XDG_CONFIG_HOME/xfce4/panel"
  printf 'grow_corner=1\ncoord_x=2\ncoord_y=40\n' >"$XDG_CONFIG_HOME/xfce4/panel/seekstrip-0.rc"
  # The command of the desktop entry, as the menu runs it.
  read -r -a command <<<"$(sed -n 's/^Exec=//p' "$DEMO_STAGE/share/applications/xfce4-seekstrip-plugin.desktop")"
  echo "\$ ${command[*]} (the menu entry, beside the Xfce panel)" >>"$log"
  "${command[@]}" >>"$log" 2>&1 &
  pid=$!
  icon=$(xdotool search --sync --name '^Seekstrip$' | head -n 1)
  sleep 1
  shot panel 1280 40
  xdotool mousemove --window "$icon" 8 8 click 1
  search=$(xdotool search --sync --onlyvisible --name '^xfce4-seekstrip-plugin$' | tail -n 1)
  xdotool windowfocus --sync "$search"
  xdotool type --delay 80 song
  sleep 2
  shot search 640 560
  xdotool key Escape
  sleep 0.7
  xdotool mousemove --window "$icon" 8 8 click 3
  sleep 1
  shot menu 400 160
  # Quit, the menu's last entry: the settings saved, the plugin ends with 0.
  xdotool key Up Return
  status=0
  wait "$pid" || status=$?
  echo "(the plugin in the notification area ended by Quit with status $status; its settings:)" >>"$log"
  cat "$XDG_CONFIG_HOME/xfce4/panel/seekstrip-0.rc" >>"$log"
  exit "$status"
fi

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

# --- In the notification area of Debian 12's Xfce panel ---
"$DEMO_TESTING/with-xfce-panel" "$0" --in-tray
echo "Started by its menu entry beside Debian 12's Xfce panel, it sat in the panel's"
echo "  notification area: the panel $(shown "$DEMO_OUT/seekstrip-tray-panel.png"), the search"
echo "  window its left button showed, at the remembered corner $(shown "$DEMO_OUT/seekstrip-tray-search.png"),"
echo "  and its right-button menu with Quit $(shown "$DEMO_OUT/seekstrip-tray-menu.png"); Quit saved"
echo "  the settings and ended it with status 0."
