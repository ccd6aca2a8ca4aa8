#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# testing/with-capture-testnet as the capture tests use it: wlan0 down in a
# namespace of its own, the peer's end up, the recording wlanctl-ng first on
# PATH, the time limit (status 124) and nothing left behind. Needs root.
. "$SUITE_TESTING/lib.sh"
wrapper=$SUITE_TESTING/with-capture-testnet

inside=$(WITH_TIMEOUT=60 "$wrapper" bash -c '
  ip -o link show | sed "s/^[0-9]*: //; s/[@:].*//" | sort | tr "\n" " "
  echo "|$(cat /sys/class/net/wlan0/operstate)"
  echo "|$(cat /sys/class/net/wlan0/mtu)"
  wlanctl-ng wlan0 lnxreq_wlansniff "channel=6" >/dev/null
  echo "|$(tr "\n" " " <"$CAPTURE_TESTNET_RECORD")"
  echo "|$("$CAPTURE_TESTNET_PEER" cat /sys/class/net/"$CAPTURE_TESTNET_PEER_IF"/flags)"
  echo "|$CAPTURE_TESTNET_NS $CAPTURE_TESTNET_PEER_NS"')
status=$?
check_eq "status" 0 "$status"
IFS='|' read -r links state mtu record flags namespaces <<<"$(echo "$inside" | tr -d '\n')"
check_eq "links in the capture namespace" "lo wlan0 " "$links"
check_eq "wlan0 is left down" "down" "$state"
check_eq "wlan0 takes long frames" "9000" "$mtu"
check_eq "the stand-in's record" "wlan0 lnxreq_wlansniff channel=6 -- " "$record"
check test $((flags & 1)) -eq 1  # IFF_UP on the sending end
for ns in $namespaces; do
  check_eq "namespace $ns removed" "" "$(ip netns list | grep -w "$ns")"
done

# The time limit: the command is stopped, the status is 124, and what it
# left running in the namespace goes with it.
marker=$TEST_TMP/started
start=$SECONDS
WITH_TIMEOUT=3 "$wrapper" bash -c "echo \$CAPTURE_TESTNET_NS >$marker; sleep 100 & sleep 100" 2>"$TEST_TMP/err"
status=$?
check_eq "status after the time limit" 124 "$status"
check test $((SECONDS - start)) -lt 30
check grep -q "stopped after 3 seconds" "$TEST_TMP/err"
check_eq "namespace removed after the time limit" "" "$(ip netns list | grep -w "$(cat "$marker")")"
finish
