#!/usr/bin/env bash
# The soak: checked jobs on every transport against printersim while faults
# come and go at random, by an application that resends a job only when the
# library did not confirm it. Prints jobs, attempts, confirmations, off-line
# reports, confirmed jobs printersim had not finished (must be 0) and jobs
# printed twice, each with why.
#   bash scripts/soak.sh [SECONDS [SEED]]     (default one hour, seed 1)
# Builds fault_soak first, in the native tree or in the preset that
# WIRELANE_SOAK_PRESET names (the test command soaks the sanitizer build).
# It binds a loopback block and
# winsim devices of its own (tests/test_addresses.txt); on a machine shared
# with other test runs, run it under the same lock as the tests.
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
# shellcheck source=test-addresses.sh
source scripts/test-addresses.sh
WIRELANE_FAULTS_NET=$(test_address soak) WIRELANE_FAULTS_COM=$(test_address soak_com)
WIRELANE_FAULTS_VENDOR_COM=$(test_address soak_vendor_com) WIRELANE_FAULTS_LPT=$(test_address soak_lpt)
WIRELANE_FAULTS_USB=$(test_address soak_usb_port)
export WIRELANE_FAULTS_NET WIRELANE_FAULTS_COM WIRELANE_FAULTS_VENDOR_COM WIRELANE_FAULTS_LPT WIRELANE_FAULTS_USB
exec "build/$preset/tests/faults/fault_soak" --seconds "$seconds" --seed "$seed"
