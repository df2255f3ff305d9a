#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy: bugprone and performance checks) over the
# library's own sources, with the compile commands of the native build, one
# process per core. Each finding is listed once, however many sources include
# the header it is in. The version is pinned (scripts/pinned-clang-tool.sh);
# CLANG_TIDY names another binary of the same version.
#
# Needs a configured native build (cmake --preset native writes
# build/native/compile_commands.json).
#
# Usage: scripts/check-tidy.sh [folder...]   (default: wirelane winsim tools; exits 1 on a finding)
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
db_dir=build/native
folders=("$@")
((${#folders[@]})) || folders=(wirelane winsim tools)

. scripts/pinned-clang-tool.sh
pinned_clang_tool clang-tidy 14 CLANG_TIDY
if [ ! -f "$db_dir/compile_commands.json" ]; then
  echo "check-tidy: no $db_dir/compile_commands.json: configure the native build first (cmake --preset native)" >&2
  exit 2
fi

# The compile database lists each source once per target that builds it.
pattern=$(printf '%s|' "${folders[@]%/}")
mapfile -t files < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$db_dir/compile_commands.json" |
  grep -E "^$repo/(${pattern%|})/" | sort -u)
if ((${#files[@]} == 0)); then
  echo "check-tidy: no sources of ${folders[*]} in $db_dir/compile_commands.json" >&2
  exit 2
fi

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
jobs=$(nproc 2>/dev/null || echo 2)
start=$SECONDS
failed=0
for i in "${!files[@]}"; do printf '%s\0%s\0' "$logs/$i.log" "${files[$i]}"; done |
  xargs -0 -n 2 -P "$jobs" bash -c 'out=$1; shift; "$0" -p "'"$db_dir"'" --quiet "$1" >"$out" 2>&1' "$tool" ||
  failed=1

# A finding is "path:line:col: warning|error: text [check]"; the same header
# finding comes once per source that includes it, under different relative paths.
mapfile -t findings < <(cat "$logs"/*.log | sed 's/\x1b\[[0-9;]*m//g' |
  grep -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error): .*\[[^]]+\]$' |
  awk -v repo="$repo/" '{
    i = index($0, ":"); n = split(substr($0, 1, i - 1), part, "/"); k = 0
    for (j = 1; j <= n; j++) {
      if (part[j] == "" || part[j] == ".") continue
      if (part[j] == ".." && k > 0) k--; else out[++k] = part[j]
    }
    path = ""; for (j = 1; j <= k; j++) path = path "/" out[j]
    if (index(path, repo) == 1) path = substr(path, length(repo) + 1)
    print path substr($0, i)
  }' | sort -u)
elapsed=$((SECONDS - start))
if ((${#findings[@]} > 0)); then
  printf '%s\n' "${findings[@]}" >&2
  echo "check-tidy: ${#findings[@]} finding(s) in ${#files[@]} sources of ${folders[*]} ($version, ${elapsed}s)" >&2
  echo "check-tidy: '$tool -p $db_dir FILE' shows each in context" >&2
  exit 1
fi
if ((failed)); then
  cat "$logs"/*.log >&2
  echo "check-tidy: $tool failed without a finding to show" >&2
  exit 2
fi
echo "check-tidy: ${#files[@]} sources of ${folders[*]} pass .clang-tidy ($version, ${elapsed}s)"
