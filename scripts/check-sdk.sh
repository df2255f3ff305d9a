#!/usr/bin/env bash
# Installs a build tree as the SDK into a temporary prefix, builds the consumer
# program (tests/sdk_consumer) against the installed package with
# find_package(Wirelane), and runs it.
#   check-sdk.sh native BUILD_DIR          build and run it natively (also
#                                          against printersim when the build has it)
#   check-sdk.sh windows-i686 BUILD_DIR    build it with mingw-w64 and check that
#                                          it imports the plain names from Wirelane.dll
#   check-sdk.sh windows-i686 BUILD_DIR --run
#                                          also run it under Wine (slow), alone and
#                                          against the native printersim
#                                          ($WIRELANE_PRINTERSIM_EXECUTABLE, default
#                                          build/native/printersim/cmd/printersim)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
usage() { echo "usage: $0 native|windows-i686 BUILD_DIR [--run]" >&2; exit 2; }
[ $# -ge 2 ] || usage
kind=$1 run_wine=no
case "$kind" in native|windows-i686) ;; *) usage ;; esac
case "${3:-}" in "") ;; --run) run_wine=yes ;; *) usage ;; esac
[ -d "$2" ] || { echo "no build tree at $2" >&2; exit 2; }
build=$(cd "$2" && pwd)
# shellcheck source=printersim.sh
source "$here/scripts/printersim.sh"
# shellcheck source=test-addresses.sh
source "$here/scripts/test-addresses.sh"

work=$(mktemp -d)
cleanup() {
  printersim_stop
  rm -rf "$work"
}
trap cleanup EXIT
prefix=$work/prefix
address=$(test_address sdk_check).1

# Starts the native printersim on $address; its transcript goes to $work/printersim.log.
start_printersim() {
  printersim_start "$work/printersim.log" "$1" --net "$address" || exit 1
}

# Stops it and checks that it printed the consumer's line.
stop_printersim() {
  printersim_stop
  printersim_check_transcript "| SDK CONSUMER" || {
    cat "$printersim_log" >&2
    exit 1
  }
}

echo "=== install $build into a temporary prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
if [ "$kind" = native ]; then
  expected="bin/wirelane lib/libwirelane.so lib/libwinsim.so lib/libwirelane_trace.so include/wirelane.h include/winsim/windows.h"
  expected+=" include/wirelane_types.h include/wirelane_port_library.h"
  expected+=" lib/libtetherj.so share/java/tetherj.jar"
else
  expected="bin/Wirelane.dll bin/wirelane.exe bin/WirelaneTrace.dll lib/Wirelane.dll.a lib/Wirelane.def include/wirelane.h"
  expected+=" include/wirelane_types.h include/wirelane_port_library.h"
  expected+=" bin/TetherJ.dll share/java/tetherj.jar"
fi
for f in $expected lib/cmake/Wirelane/WirelaneConfig.cmake lib/cmake/Wirelane/WirelaneConfigVersion.cmake; do
  [ -e "$prefix/$f" ] || { echo "missing from the installed package: $f" >&2; exit 1; }
done
echo "installed: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"

echo "=== build the consumer against the package"
configure=(-S "$here/tests/sdk_consumer" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix")
if [ "$kind" = windows-i686 ]; then
  configure+=(-DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw-i686.cmake")
fi
# A library built with the sanitizers needs a program built with them.
if grep -q '^WIRELANE_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt" 2>/dev/null; then
  sanitize="-fsanitize=address,undefined"
  configure+=(-DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize")
fi
cmake "${configure[@]}" >/dev/null
cmake --build "$work/consumer"

if [ "$kind" = windows-i686 ]; then
  consumer=$work/consumer/sdk_consumer.exe
  # Standard-call references resolved through the import library to the DLL's plain names.
  imports=$(i686-w64-mingw32-objdump -p "$consumer" | sed -n '/DLL Name: Wirelane.dll/,/^$/p')
  for name in OpenPortA ClosePort WritePort BeginCheckedBlock EndCheckedBlock GetParsedStatusEx; do
    grep -qw "$name" <<<"$imports" || { echo "the consumer does not import $name from Wirelane.dll" >&2; exit 1; }
  done
  echo "the consumer imports from Wirelane.dll: $(awk 'NR>2 && NF>=3 {print $3}' <<<"$imports" | tr '\n' ' ')"
  if [ "$run_wine" = yes ]; then
    echo "=== run the consumer under Wine"
    # Through a file: a wine server started here lives on and would hold a pipe open.
    wine_run() {
      "$here/scripts/wine-run.sh" "$@" >"$work/consumer.out" 2>&1 </dev/null || { cat "$work/consumer.out"; exit 1; }
      cat "$work/consumer.out"
    }
    # One run: every Wine program start is slow under emulation, and the
    # consumer given a port also opens the missing one first.
    printersim=${WIRELANE_PRINTERSIM_EXECUTABLE:-$here/build/native/printersim/cmd/printersim}
    if [ ! -x "$printersim" ]; then
      echo "no native printersim at $printersim (build the native preset): not run against a printer" >&2
      exit 1
    fi
    start_printersim "$printersim"
    wine_run "$consumer" "TCP:$address"
    stop_printersim
  else
    echo "(not run: add --run to run it under Wine)"
  fi
  echo "SDK check passed ($kind)"
  exit 0
fi

consumer=$work/consumer/sdk_consumer
echo "=== run the consumer"
"$consumer"
echo "=== the installed wirelane command"
"$prefix/bin/wirelane" --help | head -1
printersim=$build/printersim/cmd/printersim
if [ ! -x "$printersim" ]; then
  echo "no printersim in $build: the consumer was not run against a printer" >&2
  exit 1
fi
start_printersim "$printersim"
"$consumer" "TCP:$address"
"$prefix/bin/wirelane" online "TCP:$address"
stop_printersim
echo "SDK check passed ($kind)"
