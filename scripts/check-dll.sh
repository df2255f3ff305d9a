#!/usr/bin/env bash
# Checks objdump -p output of Wirelane.dll: exactly the fourteen plain export
# names, and imports from system DLLs only.
set -euo pipefail
dump=$1
expected="BeginCheckedBlock BeginCheckedBlockEx ClosePort EndCheckedBlock EndCheckedBlockEx GetOnlineStatus GetParsedStatus GetParsedStatusEx OpenPort OpenPortA OpenPortW ReadPort ResetDevice WritePort"
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' "$dump" | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$exports" != "$expected" ]; then
  echo "unexpected exports: $exports" >&2
  exit 1
fi
# GDI32: the power watchers' window class takes the white stock brush.
allowed="KERNEL32.dll ADVAPI32.dll USER32.dll GDI32.dll WS2_32.dll WINSPOOL.DRV SETUPAPI.dll CFGMGR32.dll msvcrt.dll"
for dll in $(sed -n 's/^\s*DLL Name: //p' "$dump"); do
  case " $allowed " in
    *" $dll "*) ;;
    *) echo "imports a non-system DLL: $dll" >&2; exit 1 ;;
  esac
done
echo "exports: $exports"
echo "imports: $(sed -n 's/^\s*DLL Name: //p' "$dump" | tr '\n' ' ')"
