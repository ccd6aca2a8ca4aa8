#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The namespace plumbing of testing/netns.sh: a pair joined by a renamed veth
# pair, down and bare, IPv6 off unless asked for; removal stops what runs in
# the namespaces, even a process that ignores TERM; failures say why and leave
# nothing behind.
. "$SUITE_TESTING/lib.sh"
. "$SUITE_TESTING/netns.sh"

id=$(netns_id)
check_eq "the id is 8 hex digits" 1 "$(echo "$id" | grep -c '^[0-9a-f]\{8\}$')"
check test "$id" != "$(netns_id)"
a=nt-$id-a b=nt-$id-b
on_exit "netns_remove $a $b"

check netns_pair "$a" "$b" wlan0 peer0
link() { ip -n "$1" -o link show "$2" 2>/dev/null; }
check_eq "IF_A is in NS_A" 1 "$(link "$a" wlan0 | grep -c 'link-netns')"
check_eq "IF_B is in NS_B" 1 "$(link "$b" peer0 | grep -c 'link-netns')"
check_eq "the ends are down" "DOWN DOWN" "$(link "$a" wlan0 | grep -o 'state [A-Z]*' | cut -d' ' -f2) $(link "$b" peer0 | grep -o 'state [A-Z]*' | cut -d' ' -f2)"
check_eq "the ends have no address" "" "$(ip -n "$a" -o addr show dev wlan0; ip -n "$b" -o addr show dev peer0)"
check_eq "lo is up" "2" "$( (link "$a" lo; link "$b" lo) | grep -c 'LOOPBACK,UP')"
check_eq "IPv6 off" "1 1 1" "$(ip netns exec "$b" sysctl -n net.ipv6.conf.all.disable_ipv6 \
  net.ipv6.conf.default.disable_ipv6 net.ipv6.conf.peer0.disable_ipv6 | tr '\n' ' ' | sed 's/ $//')"
check_eq "no temporary end left in the caller's namespace" "" "$(ip -o link show | grep "nt$id")"

# Removal: a process that ignores TERM is killed too.
ip netns exec "$a" sleep 300 &
ip netns exec "$b" bash -c 'trap "" TERM; sleep 300 & wait' &
for _ in $(seq 50); do
  [ "$(ip netns pids "$b" | wc -l)" -ge 2 ] && break
  sleep 0.1
done
pids=$(ip netns pids "$a"; ip netns pids "$b")
check test -n "$pids"
check netns_remove "$a" "$b"
for pid in $pids; do
  alive "$pid" && fail "process $pid still runs"
done
wait 2>/dev/null
check_eq "both namespaces are gone" "" "$(ip netns list | grep -e "$a" -e "$b")"
check netns_remove "$a"  # no such namespace: nothing to do

# IPv6 on request.
NETNS_IPV6=1 netns_pair "$a" "$b" x0 x1
check_eq "NETNS_IPV6=1 status" 0 $?
check_eq "IPv6 on" 0 "$(ip netns exec "$a" sysctl -n net.ipv6.conf.x0.disable_ipv6)"
netns_remove "$a" "$b"

# Failure: the second namespace exists already; the first is not left behind.
ip netns add "$b"
netns_pair "$a" "$b" x0 x1 2>"$TEST_TMP/err"
check test $? -ne 0
check grep -q "cannot create the namespace $b" "$TEST_TMP/err"
check_eq "the first namespace is removed again" "" "$(ip netns list | grep -w -- "$a")"
netns_remove "$b"
finish
