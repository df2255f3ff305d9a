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
. scripts/pinned-clang-tool.sh
pinned_clang_tool clang-format 14 CLANG_FORMAT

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
