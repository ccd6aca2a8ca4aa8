#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Shows the installed applet run by hand in its panel-like window, on a test
# network whose second host publishes two VNC servers: the connection menu
# with sample profiles and the discovered servers, the "Discovered" submenu
# open, and the right-button verbs, photographed into deskhop-applet-*.png.
# Then the same applet started by its menu entry in the notification area of
# Debian 12's own Xfce panel (testing/with-xfce-panel): the panel with its
# icon, its connection menu and its right-button menu with Quit, into
# deskhop-applet-tray-*.png.
# The client is a stand-in that logs its command line. Runs under a private
# Xvfb and the Avahi test network (needs root). Everything is logged to
# deskhop-applet.log.
set -euo pipefail
if [ -z "${DEMO_IN_TESTNET:-}" ]; then
  DEMO_IN_TESTNET=1 exec "$DEMO_TESTING/with-avahi-testnet" "$DEMO_TESTING/with-xvfb" "$0" "$@"
fi

applet=$DEMO_STAGE/bin/deskhop-applet
log=$DEMO_OUT/deskhop-applet.log
home=$DEMO_OUT/deskhop-applet-home
bin=$DEMO_OUT/deskhop-applet-bin
shown() { echo "${1#"$PWD"/}"; }

shot() {  # shot NAME WIDTH HEIGHT: the top left corner of the screen
  local file=$DEMO_OUT/deskhop-applet-$1.png
  import -window root -crop "${2}x${3}+0+0" +repage "$file"
  echo "screenshot $(shown "$file"): $(identify -format '%w x %h' "$file")" >>"$log"
}

# The second part, beside the Xfce panel that the first part starts.
if [ -n "${DEMO_IN_TRAY:-}" ]; then
  # The command of the desktop entry, as the menu runs it.
  read -r -a command <<<"$(sed -n 's/^Exec=//p' "$DEMO_STAGE/share/applications/deskhop-applet.desktop")"
  echo "the menu entry runs: ${command[*]}" >>"$log"
  HOME=$home PATH=$bin:$PATH DEMO_CLIENT_LOG=$log "${command[@]}" >>"$log" 2>&1 &
  applet_pid=$!
  icon=$(xdotool search --sync --name '^Deskhop Applet$' | head -n 1)
  sleep 1
  shot tray-panel 1280 40
  xdotool mousemove --window "$icon" 8 8 click 1
  sleep 1
  shot tray-menu 400 220
  xdotool mousemove 60 62
  sleep 1
  shot tray-discovered 600 220
  xdotool key Escape
  sleep 0.7
  xdotool mousemove --window "$icon" 8 8 click 3
  sleep 1
  shot tray-verbs 400 220
  # Quit, the last entry of the right-button menu: the applet ends with 0.
  xdotool key Up Return
  status=0
  wait "$applet_pid" || status=$?
  echo "the applet in the notification area ended by Quit with status $status" >>"$log"
  exit "$status"
fi

rm -rf "$home" "$bin"
mkdir -p "$home/.deskhop" "$bin"
: >"$log"

# The client's files, as it writes them.
profile() {
  printf '[deskhop]\nname=%s\ngroup=%s\nprotocol=%s\nserver=%s\nssh_enabled=%s\n' "$2" "$3" "$4" "$5" "$6" \
    >"$home/.deskhop/$1.deskhop"
}
profile office "Office desktop" Work RDP office.example:3389 false
profile build "Build server" Work VNC build.example:5901 true
profile files "File store" Work SFTP files.example:22 false
profile lab1 "Lab bench 1" Lab VNC lab1.example:5900 false
profile lab2 "Lab bench 2" Lab VNC lab2.example:5900 false
profile home "Home PC" "" RDP home.example:3389 true
printf '[deskhop_pref]\ngroups=Work\napplet_enable_avahi=true\n' >"$home/.deskhop/deskhop.pref"
cat >"$bin/deskhop" <<'CLIENT'
#!/bin/sh
echo "deskhop started with: $*" >>"$DEMO_CLIENT_LOG"
CLIENT
chmod +x "$bin/deskhop"

pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
trap cleanup EXIT
for service in "Meeting room:5900" "Kiosk:5901"; do
  "$AVAHI_TESTNET_PEER" avahi-publish -s "${service%%:*}" _rfb._tcp "${service##*:}" >>"$log" 2>&1 &
  pids+=($!)
done

HOME=$home PATH=$bin:$PATH DEMO_CLIENT_LOG=$log "$applet" --size=32 >>"$log" 2>&1 &
pids+=($!)
window=$(xdotool search --sync --onlyvisible --name '^Panel$' | head -n 1)
sleep 1
shot panel 260 40

# Discovery takes the servers in as the daemon reports them; the peer's
# daemon announces them once it has probed their names.
sleep 4
xdotool mousemove --window "$window" 16 16 click 1
sleep 1
shot menu 320 220
# "Discovered" comes second, after the group the "groups" preference names.
xdotool mousemove --window "$window" 60 66
sleep 1
shot discovered 520 220
xdotool key Escape
sleep 0.7
xdotool mousemove --window "$window" 16 16 click 3
sleep 1
shot verbs 320 200
# Preferences: the client's preferences page.
xdotool mousemove --window "$window" 60 48 click 1
sleep 1
kill "${pids[-1]}"
wait "${pids[-1]}" 2>/dev/null || true
unset 'pids[-1]'

DEMO_IN_TRAY=1 "$DEMO_TESTING/with-xfce-panel" "$0"

echo "deskhop-applet ran in its panel-like window with six sample profiles; its"
echo "  discovery found the two VNC servers that the test network's second host"
echo "  published. Screenshots: the panel $(shown "$DEMO_OUT/deskhop-applet-panel.png"),"
echo "  the connection menu $(shown "$DEMO_OUT/deskhop-applet-menu.png") with its"
echo "  \"Discovered\" submenu open $(shown "$DEMO_OUT/deskhop-applet-discovered.png"), and the"
echo "  right-button verbs $(shown "$DEMO_OUT/deskhop-applet-verbs.png"); choosing"
echo "  Preferences started the client stand-in, as $(shown "$log") records."
echo "Started by its menu entry beside Debian 12's Xfce panel, it sat in the panel's"
echo "  notification area: the panel $(shown "$DEMO_OUT/deskhop-applet-tray-panel.png"), the"
echo "  connection menu at the icon $(shown "$DEMO_OUT/deskhop-applet-tray-menu.png") with"
echo "  \"Discovered\" open $(shown "$DEMO_OUT/deskhop-applet-tray-discovered.png"), and the"
echo "  right-button menu with Quit $(shown "$DEMO_OUT/deskhop-applet-tray-verbs.png"); Quit ended it."
