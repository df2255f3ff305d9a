#!/usr/bin/env bash
# Builds both targets and runs every suite: native, native with ASan/UBSan,
# and the Windows build under Wine. Installs what it needs first.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
bash scripts/install-deps.sh
jobs=$(nproc)

run_suite() {
  local preset=$1
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset: tests"
  ctest --preset "$preset" -j "$jobs"
}

# Making the Wine prefix is slow where Wine runs through emulation; it goes on
# in the background while the native suites build and run.
mkdir -p build
scripts/wine-run.sh --prepare > build/wine-prepare.log 2>&1 &
prepare=$!

run_suite native
run_suite native-asan
echo "=== fuzz targets (libFuzzer, ASan/UBSan), fixed budget"
bash fuzz/build.sh 60
echo "=== Wine prefix"
wait "$prepare" || { cat build/wine-prepare.log; exit 1; }
run_suite windows-i686

WINEPREFIX="$here/build/wineprefix" wineserver -k 2>/dev/null || true
pkill -f 'Xvfb :77' 2>/dev/null || true

echo "=== Wirelane.dll exports and imports"
i686-w64-mingw32-objdump -p build/windows-i686/wirelane/Wirelane.dll > build/windows-i686/Wirelane.objdump
bash scripts/check-dll.sh build/windows-i686/Wirelane.objdump
echo "all suites passed"
