#!/usr/bin/env bash
# The demo: builds the native tree, starts printersim (the emulated receipt
# printer) on a loopback address, prints a sample receipt through the library
# with `wirelane print --checked`, shows the receipt as printersim printed it
# and the status the library parsed, and stops printersim.
#   demo.sh            the native build: the wirelane command over libwirelane.so
#   demo.sh --windows  the same through wirelane.exe and Wirelane.dll under Wine
#   --trace            (with either) through the trace plug-in, registered as
#                      TRACE for the run: prints to TRACE:TCP:<address> and
#                      shows the trace file
#   --port USB001      (native) a USB printer-class printer instead: printersim
#                      serves it on a Unix socket that the command's simulated
#                      machine plugs in as USB001 (WINSIM_USB_DEVICES); with
#                      --port "USBPRN:Demo Receipt" through a print queue on it
#   --port COM1        (native) a serial printer instead: printersim on a
#                      pseudo-terminal, which the device map (WINSIM_DEVICES)
#                      puts behind COM1, driven through the real termios path
# The native demo builds only its own targets: in build/native when that tree
# is configured, else in build/demo without the test suites and TetherJ, so
# that it needs no more than a compiler, CMake and Ninja
# (scripts/install-deps.sh native-demo).
# WIRELANE_DEMO_BUILD_DIR / WIRELANE_DEMO_WINDOWS_BUILD_DIR use trees built
# already instead of the presets; WIRELANE_DEMO_ADDRESS picks another address.
# Whatever it starts (printersim, the Wine prefix being made, the prefix's Wine
# server, an X display) it stops again on every exit.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
# shellcheck source=printersim.sh
source scripts/printersim.sh
# shellcheck source=test-addresses.sh
source scripts/test-addresses.sh
windows=no trace=no device_port=
usage() { echo "usage: $0 [--windows] [--trace] | [--port COM1|USB001|'USBPRN:Demo Receipt']" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --windows) windows=yes ;;
    --trace) trace=yes ;;
    --port)
      [ $# -ge 2 ] || usage
      case "$2" in
        USB001 | usb001 | "USBPRN:Demo Receipt" | COM1 | com1) device_port=$2 ;;
        *) echo "--port: COM1, USB001 or 'USBPRN:Demo Receipt' (network printers are the default)" >&2; exit 2 ;;
      esac
      shift ;;
    *) usage ;;
  esac
  shift
done
if [ -n "$device_port" ] && { [ "$windows" = yes ] || [ "$trace" = yes ]; }; then
  echo "--port $device_port runs natively only: the printer is reached through winsim's device layer" >&2
  exit 2
fi
address=${WIRELANE_DEMO_ADDRESS:-$(test_address demo)}
port="TCP:$address"
settings=

native=${WIRELANE_DEMO_BUILD_DIR:-}
demo_targets=(wirelane_cli printersim wirelane_trace)
if [ -z "$native" ]; then
  if [ "$windows" = yes ]; then bash scripts/install-deps.sh; else bash scripts/install-deps.sh native-demo; fi
  if [ -f build/native/CMakeCache.txt ]; then
    echo "=== building the demo's targets in the native tree (build/native)"
    cmake --preset native >/dev/null
    cmake --build --preset native -j "$(nproc)" --target "${demo_targets[@]}"
    native=build/native
  else
    echo "=== building the demo's targets (build/demo: no test suites, no TetherJ, no bindings)"
    cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DWIRELANE_WITH_TESTS=OFF -DWIRELANE_WITH_JAVA=OFF -DWIRELANE_WITH_BINDINGS=OFF >/dev/null
    cmake --build build/demo -j "$(nproc)" --target "${demo_targets[@]}"
    native=build/demo
  fi
fi
printersim=$native/printersim/cmd/printersim
if [ "$windows" = yes ]; then
  winbuild=${WIRELANE_DEMO_WINDOWS_BUILD_DIR:-}
  if [ -z "$winbuild" ]; then
    command -v wine >/dev/null || { echo "--windows needs Wine (bash scripts/install-deps.sh as root)" >&2; exit 1; }
    echo "=== building the Windows tree (build/windows-i686)"
    cmake --preset windows-i686 >/dev/null
    cmake --build --preset windows-i686 -j "$(nproc)" --target wirelane_cli wirelane_trace
    winbuild=build/windows-i686
  fi
  exe=$winbuild/tools/wirelane/wirelane.exe
  if [ ! -e "$exe" ] || [ ! -e "$(dirname "$exe")/Wirelane.dll" ]; then
    echo "no wirelane.exe beside Wirelane.dll in $winbuild" >&2
    exit 1
  fi
  # shellcheck source=wine-session.sh
  source scripts/wine-session.sh
  wirelane() {
    local rc=0
    wine_session_run "$work/wirelane.out" "$exe" "$@" || rc=$?
    tr -d '\r' <"$work/wirelane.out"
    return $rc
  }
  shown="wirelane.exe (Wirelane.dll under Wine)"
else
  wirelane() { "$native/tools/wirelane/wirelane" "$@"; }
  shown="wirelane (libwirelane.so)"
fi

work=$(mktemp -d)
registered=no
unregister_trace() {
  if [ "$registered" = yes ]; then
    WIRELANE_WINE_TIMEOUT=5m wine_session_run "$work/reg.out" reg delete 'HKLM\SOFTWARE\KeloVantrix\Wirelane' /v TRACE /f ||
      true
    registered=no
  fi
}
cleanup() {
  printersim_stop
  [ "$windows" = no ] || wine_session_stop unregister_trace
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

if [ "$windows" = yes ]; then
  wine_session_start
fi

if [ "$trace" = yes ]; then
  # The trace plug-in under the prefix TRACE: in Wine's registry with reg add,
  # or in a registry file winsim reads (docs/external-ports.md).
  if [ "$windows" = yes ]; then
    windows_path() { printf 'Z:%s' "${1//\//\\}"; }
    plugin=$(cd "$winbuild/tools/trace_plugin" && pwd)/WirelaneTrace.dll
    echo "=== reg add HKLM\SOFTWARE\KeloVantrix\Wirelane /v TRACE /d $(windows_path "$plugin")"
    wine_session_run "$work/reg.out" reg add 'HKLM\SOFTWARE\KeloVantrix\Wirelane' /v TRACE /t REG_SZ \
      /d "$(windows_path "$plugin")" /f || { cat "$work/reg.out" >&2; exit 1; }
    registered=yes
    settings="$(windows_path "$work/trace.log")|"
  else
    plugin=$(cd "$native/tools/trace_plugin" && pwd)/libwirelane_trace.so
    printf '[HKEY_LOCAL_MACHINE\\SOFTWARE\\KeloVantrix\\Wirelane]\n"TRACE"="%s"\n' "$plugin" >"$work/registry.reg"
    echo "=== WINSIM_REGISTRY=$work/registry.reg:"
    sed 's/^/  /' "$work/registry.reg"
    export WINSIM_REGISTRY="$work/registry.reg"
    settings="$work/trace.log|"
  fi
  port="TRACE:$port"
fi

if [ "$device_port" = COM1 ] || [ "$device_port" = com1 ]; then
  echo "=== starting printersim, the emulated receipt printer, on a pseudo-terminal ($work/com1)"
  printer_option=(--pty "$work/com1")
  # The device map puts COM1 on the pseudo-terminal (docs/linux.md).
  export WINSIM_DEVICES="COM1=$work/com1"
  echo "=== WINSIM_DEVICES=$WINSIM_DEVICES"
  port=$device_port
  settings=9600,n,8,1,n
elif [ -n "$device_port" ]; then
  echo "=== starting printersim, the emulated receipt printer, as a USB printer on $work/usb.sock"
  printer_option=(--usb "$work/usb.sock")
  # The command's simulated machine: the printer on USB001, a queue on it.
  export WINSIM_USB_DEVICES="1=$work/usb.sock"
  export WINSIM_PRINT_QUEUES="Demo Receipt=USB001"
  port=$device_port
else
  echo "=== starting printersim, the emulated receipt printer, on $address"
  printer_option=(--net "$address")
fi
printersim_start "$work/printersim.log" "$printersim" "${printer_option[@]}"
printersim_printers | sed 's/^/  /'

# A sample receipt in the printer's own commands: centred bold header, items,
# a feed, the total and a cut.
{
  printf '\x1b@\x1ba\x01\x1bE\x01WIRELANE CAFE\n\x1bE\x00Harbour Street 7\n\x1ba\x00\n'
  printf '1 x Espresso                        2.40\n'
  printf '1 x Croissant                       1.90\n'
  printf '2 x Orange juice                    6.20\n'
  printf '\x1bd\x01\x1bE\x01TOTAL                              10.50\x1bE\x00\n'
  printf '\x1ba\x01Thank you!\n\x1bd\x03\x1dV\x01'
} >"$work/receipt.bin"

echo "=== $shown: print --checked $port"
status=0
wirelane print --checked "$port" - --settings "$settings" <"$work/receipt.bin" || status=$?
if [ "$status" != 0 ]; then
  echo "the print was not confirmed (exit code $status)" >&2
  cat "$printersim_log" >&2
  exit 1
fi

echo "=== the receipt as printersim printed it"
grep '^p1|' "$printersim_log" || { echo "printersim printed nothing" >&2; exit 1; }

echo "=== $shown: status $port"
wirelane status "$port" --settings "$settings" || { echo "the status could not be read" >&2; exit 1; }

if [ "$trace" = yes ]; then
  echo "=== the trace plug-in's file"
  tr -d '\r' <"$work/trace.log"
fi

printersim_stop
echo "=== printersim stopped"
