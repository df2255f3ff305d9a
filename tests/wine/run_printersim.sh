#!/usr/bin/env bash
# Runs the Wine tests of the network and serial transports against a native
# printersim: start printersim (two network printers, a serial one on a
# pseudo-terminal that the Wine prefix sees as COM7, a parallel one on another
# that it sees as LPT1, and a network printer with its cover open for the
# command's tests), wait until it is ready, run the program under Wine, check
# the transcript, stop printersim. printersim reads commands from a FIFO held
# open here, so the program can send fault commands too: it finds the FIFO and
# printersim's output in WIRELANE_WINE_PRINTERSIM_IN and _OUT.
#   run_printersim.sh PRINTERSIM WINE_RUN PROGRAM WORKDIR
set -uo pipefail
printersim=$1 wine_run=$2 program=$3 workdir=$4
if [ ! -x "$printersim" ]; then
  echo "printersim not found at $printersim: build the native preset first" \
       "(or set WIRELANE_PRINTERSIM_EXECUTABLE)" >&2
  exit 1
fi
mkdir -p "$workdir"
prefix=${WINEPREFIX:-$(cd "$(dirname "$wine_run")/.." && pwd)/build/wineprefix}
if [ ! -d "$prefix/dosdevices" ]; then
  "$wine_run" --prepare || { echo "the Wine prefix could not be made" >&2; exit 1; }
fi
ready="$workdir/printersim.ready"
out="$workdir/printersim.out"
commands="$workdir/printersim.in"
rm -f "$ready" "$commands"
mkfifo "$commands"
# Read and write: never blocks, and printersim never sees the end of its input.
exec 3<>"$commands"
"$printersim" --net 127.0.5.1,mode=inband --net 127.0.5.2,mode=status --pty "$prefix/dosdevices/com7" \
  --pty "$prefix/dosdevices/lpt1" --net 127.0.5.4 --ready-file "$ready" \
  <"$commands" >"$out" 2>&1 &
pid=$!
echo "set p5 cover on" >&3
stop() {
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  exec 3>&-
  rm -f "$commands"
}
trap stop EXIT
for _ in $(seq 1 200); do
  [ -e "$ready" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
# The command on standard input runs once printersim is ready; it answers "ok".
for _ in $(seq 1 200); do
  grep -qx "printersim: ok" "$out" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -e "$ready" ] || ! grep -qx "printersim: ok" "$out"; then
  echo "printersim did not get ready:" >&2
  cat "$out" >&2
  exit 1
fi
rc=0
# Through a file: a wine server started here lives on and would hold a pipe open.
WIRELANE_WINE_PRINTERSIM_IN=$commands WIRELANE_WINE_PRINTERSIM_OUT=$out \
  "$wine_run" "$program" >"$workdir/program.out" 2>&1 </dev/null 3>&- || rc=$?
cat "$workdir/program.out"
stop
trap - EXIT
for line in "p1| WINE INBAND PLAIN" "p1| WINE INBAND CHECKED" "p2| WINE SERVICE PLAIN" "p2| WINE SERVICE CHECKED" \
            "p2| WINE PROBED PLAIN" "p2| WINE PROBED CHECKED" "p3| WINE SERIAL PLAIN" "p3| WINE SERIAL CHECKED" \
            "p4| WINE PARALLEL PLAIN" "p4| WINE PARALLEL CHECKED" "p3| WINE VENDOR PLAIN" "p3| WINE VENDOR CHECKED"; do
  if ! grep -qF "$line" "$out"; then
    echo "not in printersim's transcript: $line" >&2
    rc=1
  fi
done
if [ "$rc" != 0 ]; then
  echo "--- printersim output" >&2
  cat "$out" >&2
fi
exit "$rc"
