#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's own prefix, quietly.
# "--prepare" only makes the prefix (slow the first time).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$here/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No .NET or HTML engine installers, no desktop menu entries, and no crash
# debugger: under emulation the debugger cannot attach and would wait for
# ever, holding every process of the prefix with it.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe,winemenubuilder.exe=d}"
export WINEARCH=win32
# Wine's desktop process needs an X display even for console programs; without
# one, programs wait for it. A virtual one is started and left running.
if [ -z "${DISPLAY:-}" ]; then
  export DISPLAY=:77
  if [ ! -e /tmp/.X11-unix/X77 ]; then
    (Xvfb :77 -nolisten tcp -screen 0 1024x768x24 9>&- >/dev/null 2>&1 &)
    for _ in $(seq 100); do [ -e /tmp/.X11-unix/X77 ] && break; sleep 0.1; done
  fi
fi
# The first run makes the prefix; parallel test runs wait for it. A server
# that stays up keeps Wine's own system processes running between programs,
# which matters where every program start is slow.
mkdir -p "$WINEPREFIX"
(
  flock 9
  if [ ! -f "$WINEPREFIX/.prefix-ready" ]; then
    # Its exit status is not reliable where Wine runs through emulation; the
    # first program started shows whether the prefix works.
    wineboot --init >/dev/null 2>&1 || true
    # Bounded: a process of the new prefix that hangs must not hold the run.
    timeout 20m wineserver -w || wineserver -k || true
    touch "$WINEPREFIX/.prefix-ready"
  fi
  wineserver -p 9>&- >/dev/null 2>&1 || true # returns at once when one is running
) 9>"$WINEPREFIX.lock"
if [ "${1:-}" = "--prepare" ]; then
  # Start the session's own processes now, detached from any caller's output:
  # whichever program starts them lends them its standard output, and a test
  # runner would then wait for that pipe until its time-out.
  wine cmd.exe /c exit 0 </dev/null >/dev/null 2>&1 || true
  exit 0
fi
exec wine "$@"
