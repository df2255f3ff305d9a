#!/usr/bin/env bash
# Builds both targets and runs every suite: native, native with ASan/UBSan,
# the fuzz targets, and the Windows build under Wine. Installs what it needs
# first.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
started=$SECONDS
stage() { echo "=== [$(date +%T), $(((SECONDS - started) / 60)) min] $*"; }

stage "dependencies"
bash scripts/install-deps.sh
jobs=$(nproc)

build() {
  stage "$1: configure and build"
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}
run_tests() {
  stage "$1: tests"
  ctest --preset "$@" -j "$jobs"
}

# Making the Wine prefix is slow where Wine runs through emulation; it goes on
# in the background while the native suites and the Windows build run. It is
# bounded, so that a prefix that cannot be made ends the run with its log
# instead of a silent wait.
mkdir -p build
timeout 50m scripts/wine-run.sh --prepare > build/wine-prepare.log 2>&1 &
prepare=$!

build native
run_tests native
build native-asan
run_tests native-asan
stage "fuzz targets (libFuzzer, ASan/UBSan), fixed budget"
bash fuzz/build.sh 60
build windows-i686

stage "SDK package: install, build a consumer against it, run it natively"
bash scripts/check-sdk.sh native build/native
bash scripts/check-sdk.sh windows-i686 build/windows-i686

stage "Wirelane.dll exports and imports"
i686-w64-mingw32-objdump -p build/windows-i686/wirelane/Wirelane.dll > build/windows-i686/Wirelane.objdump
bash scripts/check-dll.sh build/windows-i686/Wirelane.objdump

stage "waiting for the Wine prefix"
if ! wait "$prepare"; then
  echo "the Wine prefix could not be made; its log:" >&2
  cat build/wine-prepare.log >&2
  exit 1
fi
# Under user-mode emulation a Windows program now and then crashes inside
# Wine's own start-up; a Windows test that fails gets one more run.
run_tests windows-i686 --repeat until-pass:2
stage "SDK consumer under Wine"
bash scripts/check-sdk.sh windows-i686 build/windows-i686 --run

WINEPREFIX="$here/build/wineprefix" wineserver -k 2>/dev/null || true
pkill -f 'Xvfb :77' 2>/dev/null || true
stage "all suites passed"
