#!/usr/bin/env bash
# The soak: checked jobs on every transport against printersim while faults
# come and go at random, by an application that resends a job only when the
# library did not confirm it. Prints jobs, attempts, confirmations, off-line
# reports, confirmed jobs printersim had not finished (must be 0) and jobs
# printed twice, each with why.
#   bash scripts/soak.sh [SECONDS [SEED]]     (default one hour, seed 1)
# Builds the native tree's fault_soak first. It binds 127.0.32.x and a winsim
# COM device of its own; on a machine shared with other test runs, run it
# under the same lock as the tests.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds="${1:-3600}"
seed="${2:-1}"
cd "$here"
if [ ! -e build/native/CMakeCache.txt ]; then
  cmake --preset native >/dev/null
fi
cmake --build --preset native --target fault_soak -j "${WIRELANE_JOBS:-2}" >/dev/null
exec build/native/tests/faults/fault_soak --seconds "$seconds" --seed "$seed"
