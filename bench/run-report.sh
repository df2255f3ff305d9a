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
com=$(test_address bench_windows_com)
vendor=$(test_address bench_windows_vendor_com)
wine_session_start
# As the Windows tests set them up: the serial, parallel and vendor-USB
# printers on pseudo-terminals the Wine prefix sees as COM and LPT ports (the
# report lists the vendor's under SERIALCOMM), and a status-port printer that
# the tests' USB printer host relays to.
printersim_start "$work/printersim.log" build/bench/printersim/cmd/printersim --net "$block.1,mode=inband" \
  --net "$block.2,mode=status" --pty "$WINEPREFIX/dosdevices/${lpt,,}" --pty "$WINEPREFIX/dosdevices/${com,,}" \
  --pty "$WINEPREFIX/dosdevices/${vendor,,}" --net "$block.3,mode=status" --line-ms 2
usb=()
if [ -n "${WIRELANE_WINE_EMULATED:-}" ]; then
  # See tests/wine/run_usb_printer_class.sh: the printer host's pipe loses replies under emulation.
  echo "the USB printer-class row is left out: Wine runs under emulation here"
else
  usb=(--usb-printer "$block.3:9100")
fi
wine_session_run "$work/report.txt" build/bench-windows/bench/wirelane_bench_report.exe --in-band "$block.1" \
  --status-port "$block.2" --parallel "$lpt" --serial "$com" --vendor "$vendor" "${usb[@]}" "${quick[@]}" || true
tr -d '\r' <"$work/report.txt"
