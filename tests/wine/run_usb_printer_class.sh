#!/usr/bin/env bash
# Runs the Wine tests of the USB printer-class transport: starts a native
# printersim network printer that the test program's printer host relays to
# (the host, a Windows program, serves the printer-class interface under
# Wine), runs the program under Wine, checks the transcript, stops printersim.
#   run_usb_printer_class.sh PRINTERSIM WINE_RUN PROGRAM WORKDIR
set -uo pipefail
printersim=$1 wine_run=$2 program=$3 workdir=$4
# Where Wine runs through user-mode emulation (the test command says so in
# WIRELANE_WINE_EMULATED), a reply that one open of the host's pipe leaves for
# the next one never arrives, and the program then dies: seen on every
# emulated run, never natively. The suite is skipped there, saying so (ctest
# counts exit code 77 as a skip); natively it runs whole.
if [ -n "${WIRELANE_WINE_EMULATED:-}" ]; then
  echo "skipped: Wine runs under emulation here, where the printer host's pipe loses the reply left for the next open"
  exit 77
fi
scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)
# shellcheck source=../../scripts/printersim.sh
source "$scripts/printersim.sh"
# shellcheck source=../../scripts/test-addresses.sh
source "$scripts/test-addresses.sh"
# The addresses are fixed in the program's printer hosts too.
block=$(test_address wine_usb_printer_class) || exit 1
mkdir -p "$workdir"
out="$workdir/printersim.out"
trap printersim_stop EXIT
# p1 on line for port 1; p2 with its cover open for port 2. In the status-port
# mode nothing is sent unasked, as on a USB printer.
echo "set p2 cover on" >"$workdir/printersim.in"
printersim_start --input "$workdir/printersim.in" --answers 1 "$out" "$printersim" \
  --net "$block.1,mode=status" --net "$block.2,mode=status" || exit 1
rc=0
# The program waits for its lines in the transcript itself; Wine sees the
# file on drive Z:.
export WIRELANE_USB_PRINTER_CLASS_TRANSCRIPT="Z:${out//\//\\}"
# Through a file: a wine server started here lives on and would hold a pipe open.
"$wine_run" "$program" >"$workdir/program.out" 2>&1 </dev/null || rc=$?
cat "$workdir/program.out"
printersim_stop
trap - EXIT
printersim_check_transcript "p1| WINE USB RAW" "p1| WINE USB PLAIN" "p1| WINE USB CHECKED" || rc=1
if [ "$rc" != 0 ]; then
  echo "--- printersim output" >&2
  cat "$out" >&2
fi
exit "$rc"
