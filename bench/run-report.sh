#!/usr/bin/env bash
# The benchmark report: builds the report program in a Release tree and runs
# it, printing one table of figures measured side by side.
#   bash bench/run-report.sh             Linux build over winsim (P1-P4)
#   bash bench/run-report.sh --windows   also the Windows build under Wine (P1, P3)
#   --quick                              fewer trials and cycles (a smoke run)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
windows=no quick=()
for arg in "$@"; do
  case "$arg" in
    --windows) windows=yes ;;
    --quick) quick=(--quick) ;;
    *) echo "usage: $0 [--windows] [--quick]" >&2; exit 2 ;;
  esac
done
bash scripts/install-deps.sh
if command -v ccache >/dev/null; then
  export CCACHE_DIR=${CCACHE_DIR:-/var/cache/wirelane/ccache} CCACHE_BASEDIR=$here
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi

echo "=== building the report (build/bench, Release)"
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench -j "$(nproc)" --target wirelane_bench_report printersim >/dev/null
build/bench/bench/wirelane_bench_report "${quick[@]}"

[ "$windows" = yes ] || exit 0
echo "=== building the report for Windows (build/bench-windows, Release)"
cmake -S . -B build/bench-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw-i686.cmake" >/dev/null
cmake --build build/bench-windows -j "$(nproc)" --target wirelane_bench_report >/dev/null
work=$(mktemp -d)
# The parallel printer: a pseudo-terminal the Wine prefix sees as LPT9.
prefix=${WINEPREFIX:-$here/build/wineprefix}
[ -d "$prefix/dosdevices" ] || scripts/wine-run.sh --prepare >/dev/null
build/bench/printersim/cmd/printersim --net 127.0.12.1,mode=inband --net 127.0.12.2,mode=status \
  --pty "$prefix/dosdevices/lpt9" --line-ms 2 --ready-file "$work/ready" </dev/null >"$work/printersim.log" 2>&1 &
sim=$!
trap 'kill -INT "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -e "$work/ready" ] && break; sleep 0.1; done
[ -e "$work/ready" ] || { echo "printersim did not start:" >&2; cat "$work/printersim.log" >&2; exit 1; }
# Output through a file: the Wine server started here lives on and would hold a pipe open.
scripts/wine-run.sh build/bench-windows/bench/wirelane_bench_report.exe --in-band 127.0.12.1 \
  --status-port 127.0.12.2 --parallel LPT9 "${quick[@]}" >"$work/report.txt" 2>&1 || true
tr -d '\r' <"$work/report.txt"
