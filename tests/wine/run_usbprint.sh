#!/usr/bin/env bash
# Runs the Wine tests of the USB printer-class transport: starts a native
# printersim network printer that the test program's printer host relays to
# (the host, a Windows program, serves the printer-class interface under
# Wine), runs the program under Wine, checks the transcript, stops printersim.
#   run_usbprint.sh PRINTERSIM WINE_RUN PROGRAM WORKDIR
set -uo pipefail
printersim=$1 wine_run=$2 program=$3 workdir=$4
if [ ! -x "$printersim" ]; then
  echo "printersim not found at $printersim: build the native preset first" \
       "(or set WIRELANE_PRINTERSIM_EXECUTABLE)" >&2
  exit 1
fi
mkdir -p "$workdir"
ready="$workdir/printersim.ready"
out="$workdir/printersim.out"
rm -f "$ready"
# p1 on line for port 1; p2 with its cover open for port 2. In the status-port
# mode nothing is sent unasked, as on a USB printer.
"$printersim" --net 127.0.17.1,mode=status --net 127.0.17.2,mode=status --ready-file "$ready" \
  <<<"set p2 cover on" >"$out" 2>&1 &
pid=$!
stop() {
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
trap stop EXIT
for _ in $(seq 1 200); do
  [ -e "$ready" ] && grep -qx "printersim: ok" "$out" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -e "$ready" ] || ! grep -qx "printersim: ok" "$out"; then
  echo "printersim did not get ready:" >&2
  cat "$out" >&2
  exit 1
fi
rc=0
# The program waits for its lines in the transcript itself; Wine sees the
# file on drive Z:.
export WIRELANE_USBPRINT_TRANSCRIPT="Z:${out//\//\\}"
# Through a file: a wine server started here lives on and would hold a pipe open.
"$wine_run" "$program" >"$workdir/program.out" 2>&1 </dev/null || rc=$?
cat "$workdir/program.out"
stop
trap - EXIT
for line in "p1| WINE USB RAW" "p1| WINE USB PLAIN" "p1| WINE USB CHECKED"; do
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
