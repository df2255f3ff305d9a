#!/usr/bin/env bash
# The demo: builds the native tree, starts printersim on a loopback address,
# prints a sample receipt to it and shows what the printer printed.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
bash scripts/install-deps.sh
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)" >/dev/null

work=$(mktemp -d)
printersim=build/native/printersim/cmd/printersim
"$printersim" --net 127.0.0.2 --ready-file "$work/ready" </dev/null >"$work/printersim.log" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -e "$work/ready" ] && break; sleep 0.1; done
[ -e "$work/ready" ] || { echo "printersim did not start" >&2; cat "$work/printersim.log" >&2; exit 1; }

echo "The command-line tool that prints through the library is not built yet, so"
echo "this receipt is sent to the emulated printer's data port directly; the"
echo "tests in tests/sim drive the same printer through the library."
{
  printf '\x1b@\x1ba\x01\x1bE\x01WIRELANE CAFE\n\x1bE\x00\x1ba\x00'
  printf '1 x Espresso            2.40\n1 x Croissant           1.90\n'
  printf '\x1bd\x02TOTAL                   4.30\n\x1dV\x00'
} > "$work/receipt.bin"
exec 3<>/dev/tcp/127.0.0.2/9100
cat "$work/receipt.bin" >&3
sleep 1
exec 3>&-
kill -INT "$sim"
wait "$sim" || true
echo "--- printersim printed:"
cat "$work/printersim.log"
