#!/usr/bin/env bash
# Checks the library's include graph: api -> transports -> port -> status ->
# foundation, each layer including only the layers below it. Within
# transports/, each transport's folder may include its own files and the
# shared part (the files at the root of transports/ and transports/common/),
# never api/ and never another transport. The public header (include/) may be
# included by any layer and itself includes no other layer. The job layer
# (job/) stands over the exports: it reaches the library through the public
# header and may read the layers below (the port-name rules).
#
# Includes are resolved as the compiler does: "x" against the including
# file's folder, then the include roots (wirelane/, wirelane/include/); <x>
# against the roots only. An <x> that resolves to no project file is a system
# header. A "x" that resolves to nothing is reported too (unless the build
# writes a file of that name), so that no include escapes the check.
#
# Usage: scripts/check-includes.sh [repo-dir]   (exits 1 on any violation)
set -euo pipefail
repo=${1:-"$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"}
cd "$repo"
[ -d wirelane ] || { echo "check-includes: no wirelane/ under $repo" >&2; exit 2; }

roots=(wirelane wirelane/include)

# Sets $norm to $1 with "." and ".." folded (paths are relative to the repo).
normalize() {
  local IFS=/ p
  local -a parts out=()
  read -ra parts <<<"$1"
  for p in "${parts[@]}"; do
    case $p in
      '' | .) ;;
      ..) if ((${#out[@]})) && [ "${out[-1]}" != .. ]; then unset 'out[-1]'; else out+=(..); fi ;;
      *) out+=("$p") ;;
    esac
  done
  norm="${out[*]}"
}

# Sets $layer (a name) and $rank (its height in the chain) for the file $1.
classify() {
  case $1 in
    wirelane/include/*) layer=public rank=0 ;;
    wirelane/foundation/*) layer=foundation rank=1 ;;
    wirelane/status/*) layer=status rank=2 ;;
    wirelane/port/*) layer=port rank=3 ;;
    wirelane/transports/common/*) layer=transports-shared rank=4 ;;
    wirelane/transports/*/*)
      layer=${1#wirelane/transports/}
      layer="transport:${layer%%/*}" rank=4
      ;;
    wirelane/transports/*) layer=transports-shared rank=4 ;;
    wirelane/api/*) layer=api rank=5 ;;
    wirelane/job/*) layer=job rank=6 ;;
    wirelane/*) layer=unknown rank=-1 ;;
    *) layer=outside rank=-1 ;;
  esac
}

describe() {
  case $1 in
    transport:*) echo "transport '${1#transport:}'" ;;
    transports-shared) echo "the transports' shared part" ;;
    outside) echo "outside the library" ;;
    *) echo "the $1 layer" ;;
  esac
}

violations=0
report() {
  echo "$1:$2: $3" >&2
  violations=$((violations + 1))
}

# Files the build writes (file(CONFIGURE OUTPUT ...), configure_file(in out))
# are included by name from the build tree; they belong to no layer.
declare -A generated=()
while read -r out; do
  generated[${out##*/}]=1
done < <(find wirelane -name CMakeLists.txt -exec grep -hoE '(OUTPUT|configure_file\([^ ]+)[[:space:]]+[^ )]+' {} + | awk '{print $NF}')

include_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*(["<])([^">]+)[">]'
files=0 resolved=0
while IFS= read -r -d '' file; do
  file=${file#./}
  files=$((files + 1))
  classify "$file"
  from_layer=$layer from_rank=$rank
  if [ "$from_layer" = unknown ]; then
    report "$file" 1 "not in a known layer (job, api, transports, port, status, foundation, include): add it to a layer or to this check"
    continue
  fi
  dir=${file%/*}
  lineno=0
  while IFS= read -r line || [ -n "$line" ]; do
    lineno=$((lineno + 1))
    [[ $line =~ $include_re ]] || continue
    kind=${BASH_REMATCH[1]} name=${BASH_REMATCH[2]}
    target=
    candidates=()
    [ "$kind" = '"' ] && candidates+=("$dir/$name")
    for root in "${roots[@]}"; do candidates+=("$root/$name"); done
    for c in "${candidates[@]}"; do
      normalize "$c"
      if [ -f "$norm" ]; then
        target=$norm
        break
      fi
    done
    if [ -z "$target" ]; then
      [ "$kind" = '"' ] && [ -z "${generated[${name##*/}]:-}" ] && report "$file" "$lineno" "#include \"$name\" resolves to no file (against its folder, wirelane/ and wirelane/include/)"
      continue
    fi
    resolved=$((resolved + 1))
    classify "$target"
    to_layer=$layer to_rank=$rank
    what="includes $target ($(describe "$to_layer"))"
    if [ "$to_layer" = outside ]; then
      report "$file" "$lineno" "$what: the library includes nothing outside wirelane/"
    elif [ "$to_layer" = unknown ]; then
      report "$file" "$lineno" "$what: not in a known layer"
    elif [ "$to_layer" = public ]; then
      :
    elif [ "$from_layer" = public ]; then
      report "$file" "$lineno" "$what: the public header includes no library layer"
    elif ((to_rank > from_rank)); then
      report "$file" "$lineno" "$what: $(describe "$from_layer") may include only the layers below it (api -> transports -> port -> status -> foundation)"
    elif ((to_rank == from_rank)) && [ "$to_layer" != "$from_layer" ] && [ "$to_layer" != transports-shared ]; then
      if [ "$from_layer" = transports-shared ]; then
        report "$file" "$lineno" "$what: the transports' shared part includes no single transport"
      else
        report "$file" "$lineno" "$what: a transport includes no other transport (shared code goes in transports/common/)"
      fi
    fi
  done <"$file"
done < <(find wirelane -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' -o -name '*.cc' -o -name '*.inc' \) -print0 | sort -z)

if ((files == 0)); then
  echo "check-includes: no sources found under wirelane/" >&2
  exit 2
fi
if ((violations > 0)); then
  echo "check-includes: $violations include(s) break the layering, in $files files" >&2
  exit 1
fi
echo "check-includes: $files files, $resolved project includes, follow api -> transports -> port -> status -> foundation"
