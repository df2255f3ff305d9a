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
# shellcheck source=../scripts/printersim.sh
source scripts/printersim.sh
# shellcheck source=../scripts/test-addresses.sh
source scripts/test-addresses.sh
# shellcheck source=../scripts/wine-session.sh
source scripts/wine-session.sh
trap 'printersim_stop; wine_session_stop; rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
block=$(test_address bench_windows)
lpt=$(test_address bench_windows_lpt)
wine_session_start
# The parallel printer: a pseudo-terminal the Wine prefix sees as LPT9.
printersim_start "$work/printersim.log" build/bench/printersim/cmd/printersim --net "$block.1,mode=inband" \
  --net "$block.2,mode=status" --pty "$WINEPREFIX/dosdevices/${lpt,,}" --line-ms 2
wine_session_run "$work/report.txt" build/bench-windows/bench/wirelane_bench_report.exe --in-band "$block.1" \
  --status-port "$block.2" --parallel "$lpt" "${quick[@]}" || true
tr -d '\r' <"$work/report.txt"
