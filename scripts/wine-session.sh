# Wine for a script that runs a few Windows programs by hand (the demo, the
# benchmark report). Sourced:
#   wine_session_start   puts the prefix in place and starts its server through
#                        scripts/wine-run.sh --prepare, saying what it waits
#                        for; it records what was not running before
#   wine_session_run OUT PROGRAM ARGUMENT...
#                        runs one program through scripts/wine-run.sh with its
#                        output in the file OUT (a Wine server started here
#                        lives on and would hold a pipe open)
#   wine_session_stop [COMMAND]
#                        stops what this script started: a program or a prefix
#                        still being made (with every process below it), then
#                        runs COMMAND (a last Wine step of the caller's), then
#                        the prefix's Wine server and its processes, the X display
# wine_session_stop belongs in the caller's EXIT trap, with INT and TERM traps
# that exit, so that an interrupted script gets there too: `timeout` runs its
# program in a process group of its own, which the terminal's Ctrl-C never
# reaches, so nothing below wine-run.sh stops by itself.
here=${here:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
# shellcheck source=wine-env.sh
source "$here/scripts/wine-env.sh"
export WINEPREFIX="${WINEPREFIX:-$here/build/wineprefix}"
wine_session_templates=${WIRELANE_WINE_TEMPLATES:-/var/cache/wirelane/wine-prefix}
wine_session_child="" wine_session_server=no wine_session_display=""

# A PID from FILE's last field whose process is alive.
wine_session_alive_pid() {
  local pid
  [ -f "$1" ] || return 1
  pid=$(awk '{ print $NF }' "$1")
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && echo "$pid"
}

wine_session_descendants() {
  local child
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do
    echo "$child"
    wine_session_descendants "$child"
  done
}

# PID and every process below it: SIGTERM, then SIGKILL after 20 s.
wine_session_kill_tree() {
  local pids pid deadline=$((SECONDS + 20))
  pids="$1 $(wine_session_descendants "$1")"
  # shellcheck disable=SC2086
  kill -TERM $pids 2>/dev/null || true
  for pid in $pids; do
    while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.2; done
    kill -KILL "$pid" 2>/dev/null || true
  done
  wait "$1" 2>/dev/null || true
}

# wine_session_wait_for WHAT OUT COMMAND...: runs COMMAND in the background
# with its output in OUT and waits for it, so that a trapped signal is handled
# at once and its PID is known to wine_session_stop; says every minute that it
# is still WHAT (when not empty).
wine_session_wait_for() {
  local what=$1 out=$2 rc=0 started=$SECONDS minutes=0
  shift 2
  "$@" >"$out" 2>&1 </dev/null &
  wine_session_child=$!
  while kill -0 "$wine_session_child" 2>/dev/null; do
    if [ -n "$what" ] && [ $(((SECONDS - started) / 60)) -gt "$minutes" ]; then
      minutes=$(((SECONDS - started) / 60))
      echo "  ... still $what ($minutes min)"
    fi
    sleep 1
  done
  wait "$wine_session_child" || rc=$?
  wine_session_child=""
  return "$rc"
}

wine_session_start() {
  if [ -z "${DISPLAY:-}" ]; then
    local before
    before=$(wine_session_alive_pid "$wine_display_file" || true)
    ensure_wine_display
    [ -n "$before" ] || wine_session_display=$(wine_session_alive_pid "$wine_display_file" || true)
  fi
  wine_session_alive_pid "$WINEPREFIX.server-pid" >/dev/null || wine_session_server=yes
  local what
  mkdir -p "$(dirname "$WINEPREFIX")"
  if [ -f "$WINEPREFIX/.prefix-ready" ]; then
    what="starting Wine in ${WINEPREFIX#"$here/"}"
    echo "=== $what (under emulation this takes a minute or more)"
  else
    what="making the Wine prefix ${WINEPREFIX#"$here/"}"
    echo "=== $what (a copy of the machine's template in $wine_session_templates;"
    echo "    making the template happens once per machine and takes minutes, tens of minutes under emulation)"
  fi
  if ! wine_session_wait_for "$what" "$WINEPREFIX.session.log" "$here/scripts/wine-run.sh" --prepare; then
    echo "Wine could not be prepared:" >&2
    cat "$WINEPREFIX.session.log" >&2
    return 1
  fi
}

wine_session_run() {
  local out=$1
  shift
  wine_session_wait_for "" "$out" "$here/scripts/wine-run.sh" "$@"
}

wine_session_stop() {
  if [ -n "$wine_session_child" ]; then
    echo "stopping the Wine step in progress" >&2
    wine_session_kill_tree "$wine_session_child"
    wine_session_child=""
    # A template whose maker was stopped: nobody holds the lock, its server stops.
    local making
    for making in "$wine_session_templates"/making.*; do
      [ -d "$making" ] || continue
      if flock -n "$wine_session_templates/.lock" true; then
        WINEPREFIX="$making" timeout 2m wineserver -k >/dev/null 2>&1 || true
        rm -rf "$making"
      fi
    done
  fi
  [ -z "${1:-}" ] || "$1"
  if [ "$wine_session_server" = yes ]; then
    wine_session_server=no
    if [ -d "$WINEPREFIX" ]; then
      timeout 2m wineserver -k >/dev/null 2>&1 || true
    fi
    local server
    if server=$(wine_session_alive_pid "$WINEPREFIX.server-pid"); then
      kill "$server" 2>/dev/null || true
    fi
  fi
  if [ -n "$wine_session_display" ]; then
    kill "$wine_session_display" 2>/dev/null || true
    wine_session_display=""
  fi
}
