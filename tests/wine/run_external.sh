#!/usr/bin/env bash
# Runs the Wine tests of external port libraries: starts a native printersim
# network printer on 127.0.16.1 for the trace plug-in (which the program
# registers for its test), runs the program under Wine, checks that the demo
# receipt reached the printer and shows the trace file.
#   run_external.sh PRINTERSIM WINE_RUN PROGRAM WORKDIR TRACE_DLL
set -uo pipefail
printersim=$1 wine_run=$2 program=$3 workdir=$4 trace_dll=$5
scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)
# shellcheck source=../../scripts/printersim.sh
source "$scripts/printersim.sh"
# shellcheck source=../../scripts/test-addresses.sh
source "$scripts/test-addresses.sh"
# The address is fixed in the program too.
block=$(test_address wine_external) || exit 1
if [ ! -x "$printersim" ]; then
  echo "printersim not found at $printersim: build the native preset first" \
       "(or set WIRELANE_PRINTERSIM_EXECUTABLE)" >&2
  exit 1
fi
mkdir -p "$workdir"
# The build tree is on Wine's drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
# The program registers the trace plug-in itself, under the value `reg add`
# would write: every Wine program start is slow under emulation.
export WIRELANE_TRACE_PLUGIN
WIRELANE_TRACE_PLUGIN=$(windows_path "$trace_dll")

out="$workdir/printersim.out"
trap printersim_stop EXIT
rc=0 started=no
if printersim_start "$out" "$printersim" --net "$block.1,mode=inband"; then
  started=yes
  "$wine_run" "$program" >"$workdir/program.out" 2>&1 </dev/null || rc=$?
  cat "$workdir/program.out"
else
  rc=1
fi
printersim_stop
trap - EXIT
if [ "$started" = yes ]; then
  printersim_check_transcript -E '^p1\| +WIRELANE CAFE$' '^p1\| 2 x Orange juice +6\.20$' '^p1\| TOTAL +10\.50$' \
    '^p1\| +Thank you!$' || rc=1
fi
trace="$(dirname "$program")/wine_trace.log"
if [ -e "$trace" ]; then
  echo "--- the trace plug-in's file ($trace)"
  tr -d '\r' <"$trace"
fi
if [ "$rc" != 0 ] && [ "$started" = yes ]; then
  echo "--- printersim output" >&2
  cat "$out" >&2
fi
exit "$rc"
