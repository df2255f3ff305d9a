#!/usr/bin/env bash
# Checks objdump -p output of TetherJ.dll: exactly the native methods of
# com.kelovantrix.tether.Wirelane under their plain JNI names, Wirelane.dll
# imported by its import table for exactly the eight functions the methods
# call, and system DLLs otherwise (the open's hint reads the registry and
# knows the sockets' error codes, as the wirelane command's does).
set -euo pipefail
dump=$1
method_names="BeginCheckedBlock ClosePort EndCheckedBlock GetParsedStatus OpenHint OpenPort OpenPortWithError ReadPort ResetDevice WritePort"
expected=$(for m in $method_names; do echo "Java_com_kelovantrix_tether_Wirelane_native$m"; done | sort | tr '\n' ' ' | sed 's/ $//')
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' "$dump" | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$exports" != "$expected" ]; then
  echo "unexpected exports: $exports" >&2
  echo "expected:           $expected" >&2
  exit 1
fi
# The names imported from one DLL: the lines after its "DLL Name:" up to the
# next blank line, last field of each entry.
imported_from() {
  awk -v dll="$1" '
    /^[[:space:]]*DLL Name: / { on = ($3 == dll); next }
    on && /^[[:space:]]*$/ { on = 0 }
    on && /^[[:space:]]*[0-9a-f]+[[:space:]]+[0-9]+[[:space:]]+[^[:space:]]+/ { print $NF }' "$dump" | sort | tr '\n' ' ' | sed 's/ $//'
}
wanted="BeginCheckedBlockEx ClosePort EndCheckedBlockEx GetParsedStatusEx OpenPortW ReadPort ResetDevice WritePort"
from_library=$(imported_from Wirelane.dll)
if [ "$from_library" != "$wanted" ]; then
  echo "imports from Wirelane.dll: '$from_library', expected '$wanted'" >&2
  exit 1
fi
allowed="Wirelane.dll KERNEL32.dll ADVAPI32.dll WS2_32.dll msvcrt.dll"
for dll in $(sed -n 's/^[[:space:]]*DLL Name: //p' "$dump"); do
  case " $allowed " in
    *" $dll "*) ;;
    *) echo "imports an unexpected DLL: $dll" >&2; exit 1 ;;
  esac
done
echo "exports: $exports"
echo "imports from Wirelane.dll: $from_library"
echo "imports: $(sed -n 's/^[[:space:]]*DLL Name: //p' "$dump" | tr '\n' ' ')"
