#!/usr/bin/env bash
# The soak: checked jobs on every transport against printersim while faults
# come and go at random, by an application that resends a job only when the
# library did not confirm it. Prints jobs, attempts, confirmations, off-line
# reports, confirmed jobs printersim had not finished (must be 0) and jobs
# printed twice, each with why.
#   bash scripts/soak.sh [SECONDS [SEED]]     (default one hour, seed 1)
# Builds fault_soak first, in the native tree or in the preset that
# WIRELANE_SOAK_PRESET names (the test command soaks the sanitizer build). It binds 127.0.32.x and a winsim
# COM device of its own; on a machine shared with other test runs, run it
# under the same lock as the tests.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds="${1:-3600}"
seed="${2:-1}"
preset="${WIRELANE_SOAK_PRESET:-native}"
cd "$here"
if [ ! -e "build/$preset/CMakeCache.txt" ]; then
  cmake --preset "$preset" >/dev/null
fi
cmake --build --preset "$preset" --target fault_soak -j "${WIRELANE_JOBS:-2}" >/dev/null
exec "build/$preset/tests/faults/fault_soak" --seconds "$seconds" --seed "$seed"
