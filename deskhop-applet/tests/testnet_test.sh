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

# Dual-stack: both hosts have their IPv6 address, the daemons use IPv6, and
# the peer's name resolves to its IPv6 address.
AVAHI_TESTNET_IPV6=1 "$SUITE_TESTING/with-avahi-testnet" bash -c '
  set -u
  echo "addresses6 $(ip -6 -o addr show scope global | awk "{print \$4}") $("$AVAHI_TESTNET_PEER" ip -6 -o addr show scope global | awk "{print \$4}")"
  echo "expected6 $AVAHI_TESTNET_ADDRESS6/64 $AVAHI_TESTNET_PEER_ADDRESS6/64"
  echo "resolved6 $(avahi-resolve -6 -n "$AVAHI_TESTNET_PEER_HOST.local" | awk "{print \$2}")"
  grep -h "^use-ipv6" "$AVAHI_TESTNET_DIR"/*/avahi.conf | sort -u | sed "s/^/conf /"' >"$TEST_TMP/out6"
check_eq "the dual-stack command's exit status" 0 $?
cat "$TEST_TMP/out6"
field6() { awk -v k="$1" '$1 == k { $1 = ""; sub(/^ /, ""); print }' "$TEST_TMP/out6"; }
check test -n "$(field6 expected6)"
check_eq "each host has its IPv6 address" "$(field6 expected6)" "$(field6 addresses6)"
check_eq "the peer's name resolves over IPv6" "$(field6 expected6 | awk '{sub("/64", "", $2); print $2}')" "$(field6 resolved6)"
check_eq "both daemons use IPv6" use-ipv6=yes "$(field6 conf)"

# The time limit: the command is stopped, everything is cleaned up first, and
# the status is 124 with a message saying so.
WITH_TIMEOUT=5 "$SUITE_TESTING/with-avahi-testnet" bash -c '
  echo "here $(ip netns identify)"
  echo "dir $AVAHI_TESTNET_DIR"
  "$AVAHI_TESTNET_PEER" sleep 300 &
  exec sleep 300' >"$TEST_TMP/out-limit" 2>"$TEST_TMP/err-limit"
check_eq "the status after the time limit" 124 $?
cat "$TEST_TMP/err-limit"
check grep -q "with-avahi-testnet: stopped after [0-9]* seconds" "$TEST_TMP/err-limit"
ns=$(awk '$1 == "here" { print $2 }' "$TEST_TMP/out-limit")
check test -n "$ns"
if ip netns list | grep -qw -- "${ns%-a}-[ab]"; then
  fail "a namespace of the stopped network is left behind"
fi
check test ! -e "$(awk '$1 == "dir" { print $2 }' "$TEST_TMP/out-limit")"
finish
