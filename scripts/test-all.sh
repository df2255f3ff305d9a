#!/usr/bin/env bash
# Builds both targets and runs every suite: the native suites with ASan/UBSan,
# the thread/process and hostile-caller suites with TSan, the fuzz targets,
# and the Windows build under Wine. The plain native tree builds the product,
# the command, printersim, the SDK, the .NET binding and the benchmark, without
# the suites: they run in the sanitizer build, except the bindings' suites,
# which run against the plain tree. The Windows suites run under Wine beside the
# native stages, one Wine program at a time. Installs what it needs first.
# Ends with a table of its stages and their minutes.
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
# The native suites' simulated machine is this run's own: another run on the
# same host (a developer's, another checkout's) never holds its port locks.
export WINSIM_MACHINE="test-all-$$"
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
prepare_pid="" xvfb_pid="" wine_job="" wine_minutes="" wine_mode="(not known yet)"
export WINEPREFIX="$here/build/wineprefix"
cleanup() {
  local rc=$?
  local failed=$current
  end_stage
  local job
  for job in "$prepare_pid" "$wine_job"; do
    if [ -n "$job" ] && kill -0 "$job" 2>/dev/null; then
      kill -- "-$job" 2>/dev/null || true # its own process group
    fi
  done
  if [ -f "$WINEPREFIX.server-pid" ] && command -v wineserver >/dev/null; then
    timeout 2m wineserver -k 2>/dev/null || true
    kill "$(cat "$WINEPREFIX.server-pid")" 2>/dev/null || true
  fi
  # Whatever of this prefix is left: a program started under its own time-out
  # (a process group of its own) that lost its server would start another.
  local pid
  for pid in $(ps -eo pid=); do
    [ "$pid" = $$ ] || [ "$pid" = "$PPID" ] && continue
    grep -qzx "WINEPREFIX=$WINEPREFIX" "/proc/$pid/environ" 2>/dev/null && kill -9 "$pid" 2>/dev/null
  done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  echo
  printf '%-40s %8s\n' stage minutes
  local i
  for i in "${!stage_names[@]}"; do
    printf '%-40s %8s\n' "${stage_names[$i]}" "${stage_minutes[$i]}"
  done
  [ -n "$wine_minutes" ] && printf '%-40s %8s\n' "(beside them) windows-i686: Wine tests" "$wine_minutes"
  printf '%-40s %8s\n' "total" "$(awk -v s=$((SECONDS - started)) 'BEGIN { printf "%.1f", s / 60 }')"
  echo "Wine ran $wine_mode"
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

# 32-bit Wine either runs natively or through user-mode emulation
# (enable-i386-exec.sh), which makes every Wine program many times slower.
wine_mode=natively
if [ -r /proc/sys/fs/binfmt_misc/qemu-i386 ] && grep -qx enabled /proc/sys/fs/binfmt_misc/qemu-i386; then
  wine_mode="under emulation (qemu-i386)"
fi
echo "32-bit Wine runs $wine_mode here"

build() {
  local preset=$1
  shift
  cmake --preset "$preset" "${configure_flags[@]}" "$@" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
}

# Wine gets a virtual display of its own (started here, stopped by the trap).
# A display given by the caller is used as it is, and left running.
source scripts/wine-env.sh
if [ -z "${DISPLAY:-}" ]; then
  ensure_wine_display
  read -r _ xvfb_pid <"$wine_display_file"
fi

# The Wine prefix (a copy of the machine's template, made first where there is
# none) is put in place in the background while the native product and the
# Windows build are made; every Wine step in it is bounded.
rm -rf "$WINEPREFIX" "$WINEPREFIX.server-pid"
setsid timeout 80m scripts/wine-run.sh --prepare >build/wine-prepare.log 2>&1 </dev/null &
prepare_pid=$!

stage "checks: include graph, format"
bash scripts/check-includes.sh
bash scripts/check-format.sh

# The product only: the suites run in the sanitizer build below. The Wine
# suites need its printersim, the SDK check its install, the tidy check (once
# the Wine suites run) its compile commands.
stage "native: configure and build (product)"
build native -DWIRELANE_WITH_TESTS=OFF
stage "windows-i686: configure and build"
build windows-i686

stage "SDK package, consumer built (and run natively)"
bash scripts/check-sdk.sh native build/native
bash scripts/check-sdk.sh windows-i686 build/windows-i686

stage "Wirelane.dll, TetherJ.dll: exports, imports"
i686-w64-mingw32-objdump -p build/windows-i686/wirelane/Wirelane.dll >build/windows-i686/Wirelane.objdump
bash scripts/check-dll.sh build/windows-i686/Wirelane.objdump
i686-w64-mingw32-objdump -p build/windows-i686/tetherj/TetherJ.dll >build/windows-i686/TetherJ.objdump
bash scripts/check-tetherj-dll.sh build/windows-i686/TetherJ.objdump

# The Windows suites under Wine, in the background beside the native stages:
# they are slow where Wine is emulated, and use one core. One Wine program at
# a time: under user-mode emulation Wine programs running side by side have
# crashed inside Wine. A test that fails gets one more run, and the closing
# summary names it with what its first run printed.
wine_log=build/windows-tests.log
first_log=build/windows-tests-first-run.log
wine_status=build/windows-tests.status
retried_file=build/windows-tests-retried.txt
rm -f "$wine_log" "$first_log" "$wine_status" "$retried_file"
run_wine_suites() {
  local begun=$SECONDS rc=0
  # The prefix first: its own log tells why it could not be made. (A child
  # of the main script, it is seen through /proc: ended, or a zombie.)
  while [ ! -f "$WINEPREFIX/.prefix-ready" ] && [ -e "/proc/$prepare_pid" ] &&
        ! grep -q '^[0-9]* (.*) Z' "/proc/$prepare_pid/stat" 2>/dev/null; do
    sleep 2
  done
  if [ ! -f "$WINEPREFIX/.prefix-ready" ]; then
    echo "the Wine prefix could not be made; its log:"
    cat build/wine-prepare.log
    rc=1
  else
    # The desktop stays in use while the suites run (see desktop_keeper.cpp);
    # it ends with the session. The suites start once it is held.
    WIRELANE_WINE_TIMEOUT=200m setsid scripts/wine-run.sh build/windows-i686/tests/wine/desktop_keeper.exe \
      </dev/null >build/desktop-keeper.log 2>&1 &
    local keeper=$! waited=0
    until grep -q "desktop kept" build/desktop-keeper.log 2>/dev/null; do
      if ! kill -0 "$keeper" 2>/dev/null || [ "$waited" -ge 1200 ]; then
        echo "the desktop keeper did not hold the desktop; its log:"
        cat build/desktop-keeper.log
        rc=1
        break
      fi
      sleep 2
      waited=$((waited + 2))
    done
  fi
  if [ "$rc" = 0 ] && ! ctest --preset windows-i686 -j1 --output-log "$first_log"; then
    local failed_tests name
    failed_tests=$(cut -d: -f2 build/windows-i686/Testing/Temporary/LastTestsFailed.log)
    echo "failed on their first run: $failed_tests; running them once more"
    ctest --preset windows-i686 -j1 --rerun-failed || rc=1
    for name in $failed_tests; do
      echo "--- $name, first run (the end of its output; whole log in $first_log):"
      # Its result line and the output that follows it, up to the next test.
      awk -v t="$name" '
        $0 ~ "Test +#[0-9]+: " t " " { on = 1; print; next }
        on && ($0 ~ "^ *Start +[0-9]+: " || $0 ~ "Test +#[0-9]+: " || $0 ~ "tests passed|tests failed") { exit }
        on { print }' "$first_log" | tail -n 40
    done >>"$retried_file"
  fi
  if [ "$rc" = 0 ]; then
    echo "=== SDK consumer under Wine"
    bash scripts/check-sdk.sh windows-i686 build/windows-i686 --run || rc=1
  fi
  echo "$rc $((SECONDS - begun))" >"$wine_status"
}
# Under emulation a few socket exchanges crash the emulator; the platform
# suite learns it from this (and skips them, saying so).
wine_emulated=""
[ "$wine_mode" = natively ] || wine_emulated=1
setsid bash -c "$(declare -f run_wine_suites); WINEPREFIX='$WINEPREFIX' prepare_pid=$prepare_pid \
  WIRELANE_WINE_EMULATED='$wine_emulated' \
  first_log='$first_log' wine_status='$wine_status' retried_file='$retried_file' run_wine_suites" \
  >"$wine_log" 2>&1 </dev/null &
wine_job=$!
echo "the Windows suites run under Wine in the background; their log: $wine_log"

# The .NET library under Mono with NUnit and the Python package with pytest,
# against the plain tree's libwirelane.so and printersim (the interpreters
# are not built with the sanitizers).
stage "native: .NET and Python bindings"
ctest --preset native -j "$jobs" --no-tests=error -R '^(dotnet|python)_tests$'

stage "native: clang-tidy"
bash scripts/check-tidy.sh

# Every native suite, with ASan and UBSan, and the one-minute soak.
stage "native-asan: configure and build"
build native-asan
stage "native-asan: tests"
ctest --preset native-asan -j "$jobs"
stage "soak, one minute (native-asan)"
WIRELANE_SOAK_PRESET=native-asan bash scripts/soak.sh 60
# ThreadSanitizer: only what it runs is built (the thread/process suite, its
# helper, and the hostile callers); the preset's filter picks those suites.
stage "native-tsan: configure and build"
cmake --preset native-tsan "${configure_flags[@]}" >/dev/null
cmake --build --preset native-tsan -j "$jobs" --target thread_process_tests port_race_helper tcp_transport_tests
stage "native-tsan: tests"
ctest --preset native-tsan -j "$jobs"
stage "fuzz targets (fixed budget)"
bash fuzz/build.sh 60

stage "waiting for the Windows suites under Wine"
wine_rc=1
wait "$wine_job" || true
wine_job=""
if read -r wine_rc wine_seconds <"$wine_status" 2>/dev/null; then
  wine_minutes=$(awk -v s="$wine_seconds" 'BEGIN { printf "%.1f", s / 60 }')
fi
prepare_pid=""
[ -s "$retried_file" ] && retried_report=$(cat "$retried_file")
if [ "$wine_rc" != 0 ]; then
  echo "the Windows suites under Wine failed; their log ($wine_log):" >&2
  cat "$wine_log" >&2
  exit 1
fi
grep -E "tests passed|tests failed|Total Test time" "$wine_log" || true
end_stage
