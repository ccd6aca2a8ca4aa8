# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by the test helpers that build networks of their own: pairs of
# network namespaces joined by a veth pair, and their removal with every
# process still running in them. Needs root. Nothing here touches the
# caller's own namespaces beyond creating the veth pair and moving it out.
#
#   netns_id                          prints 8 hex digits, a new id for names
#                                     each call (call once, keep it)
#   netns_pair NS_A NS_B IF_A IF_B    namespaces NS_A and NS_B, joined by a
#                                     veth pair: IF_A in NS_A, IF_B in NS_B
#   netns_remove NS...                stops what runs in each, deletes it
#
# netns_pair leaves both veth ends down and without addresses, `lo` up, and
# IPv6 off in both namespaces unless NETNS_IPV6=1. On failure it prints why on
# standard error, removes what it created and returns non-zero.

. "$(dirname "${BASH_SOURCE[0]}")/processes.sh"

netns_id() {
  od -An -N4 -tx4 /dev/urandom | tr -d ' \n'
  echo
}

_netns_fail() {
  echo "netns_pair: $*" >&2
  return 1
}

netns_pair() {
  if [ $# -ne 4 ]; then
    echo "usage: netns_pair NS_A NS_B IF_A IF_B" >&2
    return 2
  fi
  local ns_a=$1 ns_b=$2 if_a=$3 if_b=$4 error
  # The ends are made under names unique on the whole machine, since they are
  # born in the caller's namespace, and renamed once each is in its own.
  local tmp
  tmp=nt$(netns_id) || return 1
  if ! error=$(ip netns add "$ns_a" 2>&1); then
    _netns_fail "cannot create the namespace $ns_a: $error"
    return
  fi
  if ! error=$(ip netns add "$ns_b" 2>&1); then
    ip netns del "$ns_a" 2>/dev/null
    _netns_fail "cannot create the namespace $ns_b: $error"
    return
  fi
  if ! _netns_join "$ns_a" "$ns_b" "$if_a" "$if_b" "$tmp"; then
    ip link del "${tmp}a" 2>/dev/null
    ip netns del "$ns_a" 2>/dev/null
    ip netns del "$ns_b" 2>/dev/null
    return 1
  fi
}

_netns_join() {
  local ns_a=$1 ns_b=$2 if_a=$3 if_b=$4 tmp=$5 error ns name side
  if [ "${NETNS_IPV6:-0}" != 1 ]; then
    # Before the ends move in, so they never get an IPv6 address at all.
    for ns in "$ns_a" "$ns_b"; do
      if ! error=$(ip netns exec "$ns" sysctl -q -w net.ipv6.conf.all.disable_ipv6=1 \
        net.ipv6.conf.default.disable_ipv6=1 2>&1); then
        _netns_fail "cannot switch IPv6 off in $ns: $error"
        return
      fi
    done
  fi
  if ! error=$(ip link add "${tmp}a" type veth peer name "${tmp}b" 2>&1); then
    _netns_fail "cannot create the veth pair: $error"
    return
  fi
  for side in a b; do
    if [ $side = a ]; then ns=$ns_a name=$if_a; else ns=$ns_b name=$if_b; fi
    if ! error=$(ip link set "${tmp}$side" netns "$ns" 2>&1); then
      _netns_fail "cannot move the veth end into $ns: $error"
      return
    fi
    if ! error=$(ip -n "$ns" link set "${tmp}$side" name "$name" 2>&1); then
      _netns_fail "cannot name the veth end $name in $ns: $error"
      return
    fi
    if ! error=$(ip -n "$ns" link set lo up 2>&1); then
      _netns_fail "cannot bring lo up in $ns: $error"
      return
    fi
  done
}

netns_remove() {
  local ns pids status=0 round error
  for ns; do
    ip netns pids "$ns" >/dev/null 2>&1 || continue  # no such namespace
    # A process may start another while it is being stopped: look again.
    for round in 1 2 3; do
      mapfile -t pids < <(ip netns pids "$ns" 2>/dev/null)
      [ ${#pids[@]} -eq 0 ] && break
      stop_processes 30 "${pids[@]}"
    done
    if ! error=$(ip netns del "$ns" 2>&1); then
      echo "netns_remove: cannot delete the namespace $ns: $error" >&2
      status=1
    fi
  done
  return $status
}
