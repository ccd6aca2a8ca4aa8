#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The test network the discovery tests stand on: the command runs on the first
# host with its bus and daemon, the peer wrapper reaches the second host, the
# command's status comes back, and nothing is left behind afterwards.
. "$SUITE_TESTING/lib.sh"

"$SUITE_TESTING/with-avahi-testnet" bash -c '
  set -u
  echo "here $(ip netns identify)"
  echo "peer $("$AVAHI_TESTNET_PEER" ip netns identify)"
  echo "bus $DBUS_SYSTEM_BUS_ADDRESS"
  echo "addresses $(ip -4 -o addr show | awk "!/ lo /{print \$4}") $("$AVAHI_TESTNET_PEER" ip -4 -o addr show | awk "!/ lo /{print \$4}")"
  host_name() {
    "$@" dbus-send --system --print-reply=literal --dest=org.freedesktop.Avahi / \
      org.freedesktop.Avahi.Server.GetHostName | tr -d " "
  }
  echo "host $(host_name env)"
  echo "peer-host $(host_name "$AVAHI_TESTNET_PEER")"
  echo "expected-hosts $AVAHI_TESTNET_HOST $AVAHI_TESTNET_PEER_HOST"
  echo "expected-addresses $AVAHI_TESTNET_ADDRESS/24 $AVAHI_TESTNET_PEER_ADDRESS/24"
  "$AVAHI_TESTNET_PEER" sleep 300 &
  echo "left $!"
  exit 3' >"$TEST_TMP/out"
check_eq "the command's exit status" 3 $?
cat "$TEST_TMP/out"

field() { awk -v k="$1" '$1 == k { $1 = ""; sub(/^ /, ""); print }' "$TEST_TMP/out"; }
here=$(field here)
peer=$(field peer)
check test -n "$here"
check test -n "$peer"
check test "$here" != "$peer"
check_eq "each host has its own address" "$(field expected-addresses)" "$(field addresses)"
check_eq "each host runs its own daemon" "$(field expected-hosts)" "$(field host) $(field peer-host)"
bus=$(field bus)
check test -n "${bus#unix:path=}"
check test ! -e "${bus#unix:path=}"

left=$(field left)
check test -n "$left"
check test ! -e "/proc/$left" -o "$(awk '/^State:/ {print $2}' "/proc/$left/status" 2>/dev/null)" = Z
for ns in "$here" "$peer"; do
  if ip netns list | grep -qw -- "$ns"; then
    fail "namespace $ns is left behind"
  fi
done
finish
