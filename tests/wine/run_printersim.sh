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
scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)
# shellcheck source=../../scripts/printersim.sh
source "$scripts/printersim.sh"
# shellcheck source=../../scripts/test-addresses.sh
source "$scripts/test-addresses.sh"
# The addresses and names are fixed in the program too.
block=$(test_address wine_printersim) || exit 1
com=$(test_address wine_printersim_com) || exit 1
lpt=$(test_address wine_printersim_lpt) || exit 1
mkdir -p "$workdir"
prefix=${WINEPREFIX:-$(cd "$scripts/.." && pwd)/build/wineprefix}
if [ ! -d "$prefix/dosdevices" ]; then
  "$wine_run" --prepare || { echo "the Wine prefix could not be made" >&2; exit 1; }
fi
out="$workdir/printersim.out"
commands="$workdir/printersim.in"
rm -f "$commands"
mkfifo "$commands"
# Read and write: never blocks, and printersim never sees the end of its input.
exec 3<>"$commands"
stop() {
  printersim_stop
  exec 3>&-
  rm -f "$commands"
}
trap stop EXIT
echo "set p5 cover on" >&3
# Ready once the command on standard input is answered too.
printersim_start --input "$commands" --answers 1 "$out" "$printersim" \
  --net "$block.1,mode=inband" --net "$block.2,mode=status" --pty "$prefix/dosdevices/${com,,}" \
  --pty "$prefix/dosdevices/${lpt,,}" --net "$block.4" || exit 1
rc=0
# Through a file: a wine server started here lives on and would hold a pipe open.
WIRELANE_WINE_PRINTERSIM_IN=$commands WIRELANE_WINE_PRINTERSIM_OUT=$out \
  "$wine_run" "$program" >"$workdir/program.out" 2>&1 </dev/null 3>&- || rc=$?
cat "$workdir/program.out"
stop
trap - EXIT
printersim_check_transcript "p1| WINE INBAND PLAIN" "p1| WINE INBAND CHECKED" "p2| WINE SERVICE PLAIN" \
  "p2| WINE SERVICE CHECKED" "p2| WINE PROBED PLAIN" "p2| WINE PROBED CHECKED" "p3| WINE SERIAL PLAIN" \
  "p3| WINE SERIAL CHECKED" "p4| WINE PARALLEL PLAIN" "p4| WINE PARALLEL CHECKED" "p3| WINE VENDOR PLAIN" \
  "p3| WINE VENDOR CHECKED" "p1| WINE JOB" || rc=1
if [ "$rc" != 0 ]; then
  echo "--- printersim output" >&2
  cat "$out" >&2
fi
exit "$rc"
