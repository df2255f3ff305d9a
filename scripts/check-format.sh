#!/usr/bin/env bash
# Checks that the project's own C and C++ sources (the files git tracks; build
# output is not tracked) are formatted as .clang-format says. Formatting
# changes between clang-format releases, so the version is pinned to Debian
# bookworm's: another major version fails here rather than disagreeing about
# the layout. CLANG_FORMAT names another binary of the same version.
#
# Usage: scripts/check-format.sh   (exits 1 listing the files that differ)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
required_major=14

tool=${CLANG_FORMAT:-}
if [ -z "$tool" ]; then
  for candidate in clang-format-$required_major clang-format; do
    if command -v "$candidate" >/dev/null; then
      tool=$candidate
      break
    fi
  done
fi
if [ -z "$tool" ] || ! command -v "$tool" >/dev/null; then
  echo "check-format: clang-format $required_major not found (Debian: apt-get install clang-format-$required_major)" >&2
  exit 2
fi
version=$("$tool" --version 2>&1 | head -n 1)
if ! [[ $version =~ version[[:space:]]+([0-9]+)\. ]] || [ "${BASH_REMATCH[1]}" != "$required_major" ]; then
  echo "check-format: $tool is \"$version\"; the check needs clang-format major version $required_major exactly" >&2
  exit 2
fi

mapfile -d '' files < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
if ((${#files[@]} == 0)); then
  echo "check-format: no C or C++ sources found (is this a git checkout?)" >&2
  exit 2
fi

out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
printf '%s\0' "${files[@]}" | xargs -0 -n 40 -P 2 "$tool" --dry-run --Werror 2>"$out" || status=$?
mapfile -t bad < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' "$out" | sort -u)
if ((${#bad[@]} > 0)); then
  printf '%s\n' "${bad[@]}" >&2
  echo "check-format: ${#bad[@]} of ${#files[@]} files differ from .clang-format ($version)." >&2
  echo "check-format: '$tool --dry-run FILE' shows how; '$tool -i FILE' formats it." >&2
  exit 1
fi
if ((status != 0)); then
  cat "$out" >&2
  echo "check-format: $tool failed (exit $status)" >&2
  exit 2
fi
echo "check-format: ${#files[@]} files follow .clang-format ($version)"
