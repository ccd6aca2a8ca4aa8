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
