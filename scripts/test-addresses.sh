# The test addresses and device names of tests/test_addresses.txt. Sourced:
#   test_address NAME    prints NAME's value; fails, saying so, for an unknown NAME
test_addresses_file="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/test_addresses.txt"
test_address() {
  local value
  value=$(awk -v name="$1" '$1 == name && !/^#/ { print $2; exit }' "$test_addresses_file")
  if [ -z "$value" ]; then
    echo "no test address '$1' in $test_addresses_file" >&2
    return 1
  fi
  printf '%s\n' "$value"
}
