#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's own prefix, quietly.
# "--prepare" only makes the prefix ready and starts its server and session.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=wine-env.sh
source "$here/scripts/wine-env.sh"
export WINEPREFIX="${WINEPREFIX:-$here/build/wineprefix}"
ensure_wine_display
# The first run puts a working prefix in place (a copy of the machine's
# template); parallel runs wait for it. A server that stays up keeps Wine's
# own system processes running between programs, which matters where every
# program start is slow.
server_pid_file="$WINEPREFIX.server-pid"
server_socket() {
  local id
  id=$(stat -c '%D' "$WINEPREFIX")-$(printf '%x' "$(stat -c '%i' "$WINEPREFIX")")
  find /tmp -maxdepth 2 -type d -name "server-$id" 2>/dev/null | head -n 1
}
# Under emulation the session's service manager keeps a thread busy for as
# long as the session lives. At the lowest priority it takes only the time
# that no other program wants, and still answers its calls.
lower_service_manager() {
  local pid task
  for pid in $(pgrep -f 'services\.exe'); do
    grep -qzx "WINEPREFIX=$WINEPREFIX" "/proc/$pid/environ" 2>/dev/null || continue
    for task in /proc/"$pid"/task/*; do
      renice -n 19 -p "${task##*/}" >/dev/null 2>&1 || true
    done
  done
}
# Starts the prefix's server (its PID kept, so the test script stops exactly
# it) and the session's processes with a first program, detached from any
# caller's output: whichever program starts them lends them its standard
# output, and a test runner would then wait for that pipe until its time-out.
# That program also checks the prefix: it must print what it was asked to.
start_session() {
  (close_inherited_fds; exec wineserver -f -p </dev/null >/dev/null 2>&1) &
  echo $! >"$server_pid_file"
  local dir
  for _ in $(seq 1200); do
    dir=$(server_socket)
    [ -n "$dir" ] && [ -S "$dir/socket" ] && break
    kill -0 "$(cat "$server_pid_file")" 2>/dev/null || break
    sleep 0.1
  done
  (close_inherited_fds; exec timeout 30m wine cmd.exe /c echo wirelane-prefix-ok </dev/null \
    >"$WINEPREFIX.check" 2>/dev/null) || true
  local out
  out=$(tr -d '\r' <"$WINEPREFIX.check" 2>/dev/null || true)
  rm -f "$WINEPREFIX.check"
  [ "$out" = wirelane-prefix-ok ]
}
stop_session() {
  timeout 2m wineserver -k >/dev/null 2>&1 || true
  kill "$(cat "$server_pid_file")" 2>/dev/null || true
  rm -f "$server_pid_file"
}
mkdir -p "$(dirname "$WINEPREFIX")"
(
  flock 9
  if [ ! -f "$WINEPREFIX/.prefix-ready" ]; then
    timeout 70m "$here/scripts/wine-prefix.sh" "$WINEPREFIX" 9>&-
  fi
  if ! { [ -f "$server_pid_file" ] && kill -0 "$(cat "$server_pid_file")" 2>/dev/null; }; then
    if ! start_session; then
      # A prefix whose first program does not run: its template is made
      # again, once.
      echo "the Wine prefix does not run programs; its template is made again" >&2
      stop_session
      timeout 70m "$here/scripts/wine-prefix.sh" "$WINEPREFIX" --remake 9>&-
      start_session || { echo "the Wine prefix does not run programs" >&2; stop_session; exit 1; }
    fi
    lower_service_manager
  fi
) 9>"$WINEPREFIX.lock" || exit 1
[ "${1:-}" = "--prepare" ] && exit 0
# Bounded like every other Wine step: a program that hangs ends the run with a
# failure instead of holding it.
exec timeout "${WIRELANE_WINE_TIMEOUT:-60m}" wine "$@"
