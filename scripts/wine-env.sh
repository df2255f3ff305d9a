# Sourced by the Wine scripts: the environment every Wine process of the
# project runs with, and an X display it can use.
here=${here:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export WINEDEBUG="${WINEDEBUG:--all}"
# No .NET or HTML engine installers, no desktop menu entries, and no crash
# debugger: under emulation the debugger cannot attach and would wait for
# ever, holding every process of the prefix with it.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe,winemenubuilder.exe=d}"
export WINEARCH=win32

# Wine's desktop process needs an X display even for console programs; without
# one, programs wait for it. When none is given, a virtual display is started
# and its number and PID are kept in a file, so that later programs reuse it and
# the test script can stop exactly that server. A socket file whose server has
# gone is not mistaken for a display: the server's PID must be alive.
wine_display_file=${WINE_DISPLAY_FILE:-$here/build/wine-display}

# Closes every descriptor above standard error in the current shell. Run in
# the subshell that starts a process which outlives its caller (the X server,
# the Wine server and its session): a lock or a pipe the caller holds would
# otherwise stay held for as long as that process lives.
close_inherited_fds() {
  local fd
  for fd in /proc/$BASHPID/fd/*; do
    fd=${fd##*/}
    [ "$fd" -gt 2 ] && eval "exec $fd>&-"
  done
  return 0
}
ensure_wine_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  mkdir -p "$(dirname "$wine_display_file")"
  exec 8>"$wine_display_file.lock"
  flock 8
  local display pid
  if [ -f "$wine_display_file" ] && read -r display pid <"$wine_display_file" && kill -0 "$pid" 2>/dev/null &&
     [ -e "/tmp/.X11-unix/X$display" ]; then
    export DISPLAY=":$display"
    flock -u 8; exec 8>&-
    return 0
  fi
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  # -displayfd: the server picks a free display and writes its number.
  (close_inherited_fds; exec Xvfb -displayfd 7 -nolisten tcp -screen 0 1024x768x24 7>"$fifo" </dev/null >/dev/null 2>&1) &
  pid=$!
  display=$(timeout 30 head -n 1 "$fifo" || true)
  rm -f "$fifo"
  if [ -z "$display" ] || ! kill -0 "$pid" 2>/dev/null; then
    echo "no X display for Wine: Xvfb did not start" >&2
    flock -u 8; exec 8>&-
    return 1
  fi
  echo "$display $pid" >"$wine_display_file"
  export DISPLAY=":$display"
  flock -u 8; exec 8>&-
}
