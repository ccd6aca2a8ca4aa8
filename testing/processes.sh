# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by the test helpers: processes they started, checked and stopped
# by process id, never by name.

# alive PID: the process exists and is not a zombie; a zombie may belong to
# an init that never reaps it, so it counts as gone.
alive() { grep -q '^State:[[:space:]]*[^Z[:space:]]' "/proc/$1/status" 2>/dev/null; }

# stop_processes TENTHS PID...: TERM to each live one, then KILL to those
# still alive after TENTHS tenths of a second.
stop_processes() {
  local tenths=$1 pid i
  shift
  local pids=() left
  for pid; do
    alive "$pid" && kill -TERM "$pid" 2>/dev/null && pids+=("$pid")
  done
  for ((i = 0; ; i++)); do
    left=()
    for pid in "${pids[@]}"; do
      alive "$pid" && left+=("$pid")
    done
    pids=("${left[@]}")
    [ ${#pids[@]} -eq 0 ] && return 0
    [ "$i" -ge "$tenths" ] && break
    sleep 0.1
  done
  for pid in "${pids[@]}"; do
    kill -KILL "$pid" 2>/dev/null
  done
}

# run_bounded NAME COMMAND...: runs COMMAND in a process group of its own
# and returns its status. After WITH_TIMEOUT seconds (unset or 0: no limit)
# the group is stopped, a line saying so goes to standard error, and the
# status is 124: the time-limit contract of every with-* helper, so that a
# hung test ends and cleans up before the test runner's own timeout. The
# caller's cleanup calls stop_bounded, for an end by a signal.
bounded_child=
bounded_timer=
run_bounded() {
  local name=$1 limit=${WITH_TIMEOUT:-0} ended status
  shift
  case $limit in
    '' | *[!0-9]*) echo "$name: WITH_TIMEOUT is not a number of seconds: $limit" >&2; return 2 ;;
  esac
  set -m
  "$@" &
  bounded_child=$!
  set +m
  if [ "$limit" -eq 0 ]; then
    wait "$bounded_child"
    return
  fi
  # Not holding our output open: a reader of it would wait for the timer.
  sleep "$limit" >/dev/null 2>&1 &
  bounded_timer=$!
  wait -n -p ended "$bounded_child" "$bounded_timer"
  status=$?
  if [ "$ended" = "$bounded_timer" ]; then
    bounded_timer=
    echo "$name: stopped after $limit seconds: $*" >&2
    stop_bounded
    return 124
  fi
  stop_bounded
  return "$status"
}

# stop_bounded: ends what run_bounded started (the command's whole group
# and the timer), if it still runs.
stop_bounded() {
  if [ -n "$bounded_child" ] && alive "$bounded_child"; then
    kill -- "-$bounded_child" 2>/dev/null
    wait "$bounded_child" 2>/dev/null
  fi
  if [ -n "$bounded_timer" ]; then
    kill "$bounded_timer" 2>/dev/null
    wait "$bounded_timer" 2>/dev/null
  fi
  bounded_child= bounded_timer=
}
