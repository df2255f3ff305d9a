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
# WIRELANE_DEMO_BUILD_DIR / WIRELANE_DEMO_WINDOWS_BUILD_DIR use trees built
# already instead of the presets; WIRELANE_DEMO_ADDRESS picks another address.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
windows=no trace=no usb=
usage() { echo "usage: $0 [--windows] [--trace] | [--port USB001|'USBPRN:Demo Receipt']" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --windows) windows=yes ;;
    --trace) trace=yes ;;
    --port)
      [ $# -ge 2 ] || usage
      case "$2" in
        USB001 | usb001 | "USBPRN:Demo Receipt") usb=$2 ;;
        *) echo "--port: USB001 or 'USBPRN:Demo Receipt' (network printers are the default)" >&2; exit 2 ;;
      esac
      shift ;;
    *) usage ;;
  esac
  shift
done
if [ -n "$usb" ] && { [ "$windows" = yes ] || [ "$trace" = yes ]; }; then
  echo "--port $usb runs natively only: the printer is reached through winsim's simulated USB device" >&2
  exit 2
fi
address=${WIRELANE_DEMO_ADDRESS:-127.0.0.2}
port="TCP:$address"
settings=

native=${WIRELANE_DEMO_BUILD_DIR:-}
if [ -z "$native" ]; then
  bash scripts/install-deps.sh
  echo "=== building the native tree (build/native)"
  cmake --preset native >/dev/null
  cmake --build --preset native -j "$(nproc)" --target wirelane_cli printersim wirelane_trace >/dev/null
  native=build/native
fi
printersim=$native/printersim/cmd/printersim
if [ "$windows" = yes ]; then
  winbuild=${WIRELANE_DEMO_WINDOWS_BUILD_DIR:-}
  if [ -z "$winbuild" ]; then
    command -v wine >/dev/null || { echo "--windows needs Wine (bash scripts/install-deps.sh as root)" >&2; exit 1; }
    echo "=== building the Windows tree (build/windows-i686)"
    cmake --preset windows-i686 >/dev/null
    cmake --build --preset windows-i686 -j "$(nproc)" --target wirelane_cli wirelane_trace >/dev/null
    winbuild=build/windows-i686
  fi
  exe=$winbuild/tools/wirelane/wirelane.exe
  if [ ! -e "$exe" ] || [ ! -e "$(dirname "$exe")/Wirelane.dll" ]; then
    echo "no wirelane.exe beside Wirelane.dll in $winbuild" >&2
    exit 1
  fi
  # Output through a file: a Wine server started here lives on and would hold a pipe open.
  wirelane() { scripts/wine-run.sh "$exe" "$@" >"$work/wirelane.out" 2>&1; local rc=$?; tr -d '\r' <"$work/wirelane.out"; return $rc; }
  shown="wirelane.exe (Wirelane.dll under Wine)"
else
  wirelane() { "$native/tools/wirelane/wirelane" "$@"; }
  shown="wirelane (libwirelane.so)"
fi

work=$(mktemp -d)
sim=
stop_printersim() {
  if [ -n "$sim" ]; then
    kill -INT "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
    sim=
  fi
}
registered=no
unregister_trace() {
  if [ "$registered" = yes ]; then
    scripts/wine-run.sh reg delete 'HKLM\SOFTWARE\KeloVantrix\Wirelane' /v TRACE /f >/dev/null 2>&1 </dev/null || true
    registered=no
  fi
}
trap 'stop_printersim; unregister_trace; rm -rf "$work"' EXIT

if [ "$trace" = yes ]; then
  # The trace plug-in under the prefix TRACE: in Wine's registry with reg add,
  # or in a registry file winsim reads (docs/external-ports.md).
  if [ "$windows" = yes ]; then
    windows_path() { printf 'Z:%s' "${1//\//\\}"; }
    plugin=$(cd "$winbuild/tools/trace_plugin" && pwd)/WirelaneTrace.dll
    echo "=== reg add HKLM\SOFTWARE\KeloVantrix\Wirelane /v TRACE /d $(windows_path "$plugin")"
    scripts/wine-run.sh reg add 'HKLM\SOFTWARE\KeloVantrix\Wirelane' /v TRACE /t REG_SZ \
      /d "$(windows_path "$plugin")" /f >"$work/reg.out" 2>&1 </dev/null || { cat "$work/reg.out" >&2; exit 1; }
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

if [ -n "$usb" ]; then
  echo "=== starting printersim, the emulated receipt printer, as a USB printer on $work/usb.sock"
  printer_option=(--usb "$work/usb.sock")
  # The command's simulated machine: the printer on USB001, a queue on it.
  export WINSIM_USB_DEVICES="1=$work/usb.sock"
  export WINSIM_PRINT_QUEUES="Demo Receipt=USB001"
  port=$usb
else
  echo "=== starting printersim, the emulated receipt printer, on $address"
  printer_option=(--net "$address")
fi
"$printersim" "${printer_option[@]}" --ready-file "$work/ready" </dev/null >"$work/printersim.log" 2>&1 &
sim=$!
for _ in $(seq 100); do [ -e "$work/ready" ] && break; kill -0 "$sim" 2>/dev/null || break; sleep 0.1; done
[ -e "$work/ready" ] || { echo "printersim did not start:" >&2; cat "$work/printersim.log" >&2; exit 1; }
sed 's/^printersim: /  /' "$work/ready"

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
  cat "$work/printersim.log" >&2
  exit 1
fi

echo "=== the receipt as printersim printed it"
grep '^p1|' "$work/printersim.log" || { echo "printersim printed nothing" >&2; exit 1; }

echo "=== $shown: status $port"
wirelane status "$port" --settings "$settings" || { echo "the status could not be read" >&2; exit 1; }

if [ "$trace" = yes ]; then
  echo "=== the trace plug-in's file"
  tr -d '\r' <"$work/trace.log"
fi

stop_printersim
echo "=== printersim stopped"
