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
  expected+=" include/wirelane_types.h include/wirelane_port_library.h include/wirelane_job.h lib/libwirelane_job.a"
  expected+=" lib/libtetherj.so share/java/tetherj.jar"
  # Built where the tree has the bindings (not in the sanitizer trees).
  [ ! -e "$build/bindings/Wirelane.Net.dll" ] || expected+=" lib/dotnet/Wirelane.Net.dll"
else
  expected="bin/Wirelane.dll bin/Wirelane.dll.debug bin/wirelane.exe bin/WirelaneTrace.dll lib/Wirelane.dll.a"
  expected+=" lib/Wirelane.lib lib/Wirelane.def include/wirelane.h bin/TetherJ.dll share/java/tetherj.jar"
  expected+=" include/wirelane_types.h include/wirelane_port_library.h include/wirelane_job.h lib/libwirelane_job.a"
fi
expected+=" share/wirelane/dotnet/Wirelane.Net/Wirelane.Net.csproj share/wirelane/dotnet/Wirelane.Net/PrinterPort.cs"
expected+=" share/wirelane/python/pyproject.toml share/wirelane/python/wirelane/__init__.py"
for f in $expected lib/cmake/Wirelane/WirelaneConfig.cmake lib/cmake/Wirelane/WirelaneConfigVersion.cmake; do
  [ -e "$prefix/$f" ] || { echo "missing from the installed package: $f" >&2; exit 1; }
done
echo "installed: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"

# The header's version, which the library's file carries too.
version=$(sed -n 's/^#define WIRELANE_VERSION_STRING "\(.*\)"$/\1/p' "$prefix/include/wirelane.h")
[ -n "$version" ] || { echo "wirelane.h has no WIRELANE_VERSION_STRING" >&2; exit 1; }
echo "=== the library's version: wirelane.h says $version"
if [ "$kind" = native ]; then
  # The note in the image (docs/api.md, "Versions").
  version_hex=$(printf '%s' "$version" | od -An -tx1 | tr -d ' \n')
  note=$(readelf -n "$prefix/lib/libwirelane.so" | sed -n '/^ *Wirelane  *0x/,+1p' | tr -d ' \n')
  case "$note" in
    *"descriptiondata:${version_hex}00"*) echo "libwirelane.so: version note $version" ;;
    *) echo "libwirelane.so carries no version note $version:" >&2; readelf -n "$prefix/lib/libwirelane.so" >&2; exit 1 ;;
  esac
  if [ -e "$prefix/lib/dotnet/Wirelane.Net.dll" ]; then
    echo "=== install the Python package from the SDK with pip, offline"
    # Debian's python3, for which its pip and setuptools are installed.
    cp -r "$prefix/share/wirelane/python" "$work/python-source"
    /usr/bin/python3 -m pip install -q --disable-pip-version-check --root-user-action=ignore --no-build-isolation \
      --no-index --no-deps --target "$work/python" "$work/python-source"
    PYTHONPATH=$work/python WIRELANE_LIBRARY=$prefix/lib/libwirelane.so /usr/bin/python3 -c \
      'import wirelane, sys; sys.exit(0 if wirelane.PrinterStatus.__name__ == "PrinterStatus" and wirelane.load_library() else 1)'
    echo "installed and imported: $(ls "$work/python" | tr '\n' ' ')"
  fi
else
  dll=$prefix/bin/Wirelane.dll
  # The version resource, read back from the DLL.
  resource=$(i686-w64-mingw32-windres --input-format=coff -i "$dll" -O rc)
  numbers="$(sed 's/\./, /g' <<<"$version"), 0"
  for line in "FILEVERSION $numbers" "PRODUCTVERSION $numbers" "VALUE \"FileVersion\", \"$version\"" \
              "VALUE \"OriginalFilename\", \"Wirelane.dll\""; do
    grep -qF "$line" <<<"$resource" || {
      echo "Wirelane.dll's version resource lacks: $line" >&2
      printf '%s\n' "$resource" >&2
      exit 1
    }
  done
  echo "Wirelane.dll: version resource $version"
  # Stripped, with its symbols beside it, named by a debug link.
  if i686-w64-mingw32-objdump -h "$dll" | grep -q '\.debug_'; then
    echo "Wirelane.dll is not stripped" >&2
    exit 1
  fi
  i686-w64-mingw32-objcopy --dump-section .gnu_debuglink="$work/debuglink" "$dll"
  debuglink=$(tr -d '\0' <"$work/debuglink" | head -c 18)
  [ "$debuglink" = Wirelane.dll.debug ] || { echo "Wirelane.dll names no debug file ('$debuglink')" >&2; exit 1; }
  i686-w64-mingw32-objdump -h "$dll.debug" | grep -q '\.debug_info' || {
    echo "Wirelane.dll.debug holds no symbols" >&2
    exit 1
  }
  echo "Wirelane.dll: stripped ($(stat -c %s "$dll") bytes), symbols in Wirelane.dll.debug ($(stat -c %s "$dll.debug") bytes)"
  # Wirelane.lib as Microsoft's linker takes it: a program compiled as
  # Microsoft's compiler would (clang, MSVC target), linked by lld-link. The
  # MSVC target's C library headers are not here: freestanding, the header
  # needs only <stdint.h> and wchar_t, which the compiler's <stddef.h> has.
  echo "=== link a program against Wirelane.lib with lld-link"
  mkdir -p "$work/msvc/include"
  echo '#include <stddef.h>' >"$work/msvc/include/wchar.h"
  clang --target=i686-pc-windows-msvc -Werror -ffreestanding -nostdinc -isystem "$(clang -print-resource-dir)/include" \
    -isystem "$work/msvc/include" -I"$prefix/include" -c "$here/tests/sdk_consumer/msvc_import.c" \
    -o "$work/msvc/msvc_import.obj"
  lld-link -nologo -nodefaultlib -entry:mainCRTStartup -subsystem:console -out:"$work/msvc/msvc_import.exe" \
    "$work/msvc/msvc_import.obj" "$prefix/lib/Wirelane.lib"
  msvc_imports=$(i686-w64-mingw32-objdump -p "$work/msvc/msvc_import.exe" | sed -n '/DLL Name: Wirelane.dll/,/^$/p')
  for name in OpenPortW GetParsedStatusEx ClosePort; do
    grep -qw "$name" <<<"$msvc_imports" || {
      echo "the program linked with Wirelane.lib does not import $name from Wirelane.dll:" >&2
      i686-w64-mingw32-objdump -p "$work/msvc/msvc_import.exe" >&2
      exit 1
    }
  done
  echo "linked by lld-link with Wirelane.lib; imports from Wirelane.dll: $(awk 'NR>2 && NF>=3 {print $3}' <<<"$msvc_imports" | tr '\n' ' ')"
fi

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
