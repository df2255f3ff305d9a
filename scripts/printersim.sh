# Starting, stopping and reading a printersim from a script. Sourced:
#   source scripts/printersim.sh
#   printersim_start [--input FILE] [--answers N] LOG EXECUTABLE ARGUMENT...
#       starts EXECUTABLE ARGUMENT... in the background with its output in LOG
#       and standard input from FILE (default /dev/null), and waits until it
#       says "printersim: ready" and, with --answers, until it has answered N
#       commands from its input with "printersim: ok". It fails (printing LOG)
#       when printersim exits first, answers a command with an error, or the
#       wait runs out (WIRELANE_PRINTERSIM_READY_SECONDS, default 30).
#   printersim_stop
#       stops it: SIGTERM, then SIGKILL if it is still there after
#       WIRELANE_PRINTERSIM_STOP_SECONDS (default 10). Does nothing when
#       nothing runs, so it fits an EXIT trap.
#   printersim_printers
#       the lines with which it described its printers, without "printersim: ".
#   printersim_check_transcript [-E] LINE...
#       every LINE (fixed text; with -E an extended regular expression) is in
#       LOG; names those that are not, on standard error, and fails.
# One printersim at a time: its PID and log are printersim_pid and printersim_log.
printersim_pid=
printersim_log=

printersim_start() {
  local input=/dev/null answers=0
  while [ $# -gt 0 ]; do
    case "$1" in
      --input) input=$2; shift 2 ;;
      --answers) answers=$2; shift 2 ;;
      *) break ;;
    esac
  done
  if [ $# -lt 2 ]; then
    echo "usage: printersim_start [--input FILE] [--answers N] LOG EXECUTABLE ARGUMENT..." >&2
    return 2
  fi
  printersim_log=$1
  shift
  if [ ! -x "$1" ]; then
    echo "printersim not found at $1: build the native preset first (or set WIRELANE_PRINTERSIM_EXECUTABLE)" >&2
    return 1
  fi
  "$@" <"$input" >"$printersim_log" 2>&1 &
  printersim_pid=$!
  # Polled rather than slept for: a native printersim is ready in milliseconds,
  # and the bound only decides how long a broken one is waited for.
  local bound=${WIRELANE_PRINTERSIM_READY_SECONDS:-30} failure=
  local deadline=$((SECONDS + bound))
  while :; do
    if grep -qx "printersim: ready" "$printersim_log" &&
       [ "$(grep -cx "printersim: ok" "$printersim_log")" -ge "$answers" ]; then
      break
    elif grep -q "^printersim: error" "$printersim_log"; then
      failure="a command failed"
    elif ! kill -0 "$printersim_pid" 2>/dev/null; then
      failure="it exited"
    elif [ "$SECONDS" -ge "$deadline" ]; then
      failure="not within $bound s"
    fi
    [ -z "$failure" ] || break
    sleep 0.05
  done
  if [ -n "$failure" ]; then
    echo "printersim did not get ready ($failure):" >&2
    cat "$printersim_log" >&2
    printersim_stop
    return 1
  fi
}

printersim_stop() {
  [ -n "$printersim_pid" ] || return 0
  local pid=$printersim_pid deadline=$((SECONDS + ${WIRELANE_PRINTERSIM_STOP_SECONDS:-10}))
  printersim_pid=
  kill -TERM "$pid" 2>/dev/null || true
  while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "printersim (PID $pid) did not stop on SIGTERM; killed" >&2
    kill -KILL "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
}

printersim_printers() {
  sed -n '/^printersim: ready$/q; s/^printersim: //p' "$printersim_log"
}

printersim_check_transcript() {
  local flag=-F line missing=0
  if [ "${1:-}" = -E ]; then
    flag=-E
    shift
  fi
  for line in "$@"; do
    if ! grep -q "$flag" -- "$line" "$printersim_log"; then
      echo "not in printersim's transcript: $line" >&2
      missing=1
    fi
  done
  return "$missing"
}
