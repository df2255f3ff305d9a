#!/usr/bin/env bash
# Builds both targets and runs every suite: native, native with ASan/UBSan,
# the thread/process and hostile-caller suites with TSan,
# the fuzz targets, and the Windows build under Wine. Installs what it needs
# first. Ends with a table of its stages and their minutes.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
mkdir -p build
jobs=$(nproc)

# Compiler cache outside the clone: a second run on the same machine
# rebuilds in seconds.
export CCACHE_DIR=${CCACHE_DIR:-/var/cache/wirelane/ccache}
export CCACHE_BASEDIR=$here CCACHE_NOHASHDIR=1
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
# Warnings fail the build here.
configure_flags=(-DWIRELANE_WERROR=ON)

# --- stages and the closing table
started=$SECONDS
stage_names=() stage_minutes=() current="" current_start=$SECONDS
retried_report=""
end_stage() {
  [ -n "$current" ] || return 0
  stage_names+=("$current")
  stage_minutes+=("$(awk -v s=$((SECONDS - current_start)) 'BEGIN { printf "%.1f", s / 60 }')")
  current=""
}
stage() {
  end_stage
  current=$1 current_start=$SECONDS
  echo "=== [$(date +%T), $(((SECONDS - started) / 60)) min] $1"
}

# --- what this run starts, stopped by PID on success and on failure
prepare_pid="" xvfb_pid=""
export WINEPREFIX="$here/build/wineprefix"
cleanup() {
  local rc=$?
  local failed=$current
  end_stage
  if [ -n "$prepare_pid" ] && kill -0 "$prepare_pid" 2>/dev/null; then
    kill -- "-$prepare_pid" 2>/dev/null || true # its own process group
  fi
  if [ -f "$WINEPREFIX.server-pid" ] && command -v wineserver >/dev/null; then
    timeout 2m wineserver -k 2>/dev/null || true
    kill "$(cat "$WINEPREFIX.server-pid")" 2>/dev/null || true
  fi
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  echo
  printf '%-40s %8s\n' stage minutes
  local i
  for i in "${!stage_names[@]}"; do
    printf '%-40s %8s\n' "${stage_names[$i]}" "${stage_minutes[$i]}"
  done
  printf '%-40s %8s\n' "total" "$(awk -v s=$((SECONDS - started)) 'BEGIN { printf "%.1f", s / 60 }')"
  if [ -n "$retried_report" ]; then
    echo
    echo "Windows tests that failed once and passed on their second run:"
    printf '%s\n' "$retried_report"
  fi
  if [ "$rc" = 0 ]; then
    echo "all suites passed"
  else
    echo "FAILED in stage: $failed (exit $rc)"
  fi
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

stage "dependencies"
bash scripts/install-deps.sh

build() {
  stage "$1: configure and build"
  cmake --preset "$1" "${configure_flags[@]}" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}
run_tests() {
  stage "$1: tests"
  ctest --preset "$1" -j "$jobs"
}

# Wine gets a virtual display of its own (started here, stopped by the trap).
# A display given by the caller is used as it is, and left running.
source scripts/wine-env.sh
if [ -z "${DISPLAY:-}" ]; then
  ensure_wine_display
  read -r _ xvfb_pid <"$wine_display_file"
fi

# The Wine prefix (a copy of the machine's template, made first where there is
# none) is put in place in the background while the native suites and the
# Windows build run; every Wine step in it is bounded.
rm -rf "$WINEPREFIX" "$WINEPREFIX.server-pid"
setsid timeout 80m scripts/wine-run.sh --prepare >build/wine-prepare.log 2>&1 </dev/null &
prepare_pid=$!

build native
run_tests native
stage "soak, one minute"
bash scripts/soak.sh 60
build native-asan
run_tests native-asan
# ThreadSanitizer: only what it runs is built (the thread/process suite, its
# helper, and the hostile callers); the preset's filter picks those suites.
stage "native-tsan: configure and build"
cmake --preset native-tsan "${configure_flags[@]}" >/dev/null
cmake --build --preset native-tsan -j "$jobs" --target thread_process_tests port_race_helper tcp_transport_tests
run_tests native-tsan
stage "fuzz targets (fixed budget)"
bash fuzz/build.sh 60
build windows-i686

stage "SDK package, consumer run natively"
bash scripts/check-sdk.sh native build/native
bash scripts/check-sdk.sh windows-i686 build/windows-i686

stage "Wirelane.dll, TetherJ.dll: exports, imports"
i686-w64-mingw32-objdump -p build/windows-i686/wirelane/Wirelane.dll >build/windows-i686/Wirelane.objdump
bash scripts/check-dll.sh build/windows-i686/Wirelane.objdump
i686-w64-mingw32-objdump -p build/windows-i686/tetherj/TetherJ.dll >build/windows-i686/TetherJ.objdump
bash scripts/check-tetherj-dll.sh build/windows-i686/TetherJ.objdump

stage "waiting for the Wine prefix"
if ! wait "$prepare_pid"; then
  prepare_pid=""
  echo "the Wine prefix could not be made; its log:" >&2
  cat build/wine-prepare.log >&2
  exit 1
fi
prepare_pid=""

# One Wine program at a time: under user-mode emulation Wine programs running
# side by side have crashed inside Wine. A test that fails gets one more run,
# and the closing summary names it with what its first run printed.
stage "windows-i686: tests under Wine"
first_log=build/windows-tests-first-run.log
if ! ctest --preset windows-i686 -j1 --output-log "$first_log"; then
  failed_tests=$(cut -d: -f2 build/windows-i686/Testing/Temporary/LastTestsFailed.log)
  echo "failed on their first run: $failed_tests; running them once more" >&2
  ctest --preset windows-i686 -j1 --rerun-failed
  for name in $failed_tests; do
    retried_report+="--- $name, first run (the end of its output; whole log in $first_log):"$'\n'
    # Its result line and the output that follows it, up to the next test.
    retried_report+=$(awk -v t="$name" '
      $0 ~ "Test +#[0-9]+: " t " " { on = 1; print; next }
      on && ($0 ~ "^ *Start +[0-9]+: " || $0 ~ "Test +#[0-9]+: " || $0 ~ "tests passed|tests failed") { exit }
      on { print }' "$first_log" | tail -n 40)$'\n'
  done
fi
stage "SDK consumer under Wine"
bash scripts/check-sdk.sh windows-i686 build/windows-i686 --run
end_stage
