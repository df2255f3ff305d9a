#!/usr/bin/env bash
# Makes a working Wine prefix at PREFIX: wine-prefix.sh PREFIX
#
# Making a prefix takes tens of minutes where Wine runs through emulation, so
# it is made once per machine as a template outside any clone, keyed by the
# Wine version and the hash of the scripts that make it, and copied from there.
# The template is made in a temporary folder and renamed into place only after
# a program ran in it, so a killed run never leaves half a template, and a
# template that fails its check is made again. Every Wine step is bounded.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
prefix=${1:?usage: wine-prefix.sh PREFIX}
# shellcheck source=wine-env.sh
source "$here/scripts/wine-env.sh"

templates=${WIRELANE_WINE_TEMPLATES:-/var/cache/wirelane/wine-prefix}
version=$(timeout 5m wine --version 2>/dev/null | tr -c 'A-Za-z0-9.\n-' '_')
[ -n "$version" ] || { echo "wine --version gave nothing" >&2; exit 1; }
scripts_hash=$(cat "$here/scripts/wine-prefix.sh" "$here/scripts/wine-env.sh" | sha256sum | cut -c1-16)
template="$templates/$version-$scripts_hash"

# A program that ran and printed what it was asked to: the prefix works.
prefix_works() {
  # Through a file: the session processes this start leaves behind inherit
  # its output and would hold a pipe open.
  WINEPREFIX="$1" timeout 15m wine cmd.exe /c echo wirelane-prefix-ok </dev/null >"$1.check" 2>/dev/null || true
  local out
  out=$(tr -d '\r' <"$1.check")
  rm -f "$1.check"
  [ "$out" = wirelane-prefix-ok ]
}

stop_server() { WINEPREFIX="$1" timeout 2m wineserver -k >/dev/null 2>&1 || true; }

make_template() {
  mkdir -p "$templates"
  local work
  work=$(mktemp -d "$templates/making.XXXXXX")
  trap 'stop_server "$work"; rm -rf "$work"' EXIT
  echo "making the Wine prefix template $template"
  # wineboot's exit status is not reliable under emulation; the check decides.
  WINEPREFIX="$work" timeout 30m wineboot --init </dev/null >/dev/null 2>&1 || true
  # A process of the new prefix that hangs must not hold the run.
  WINEPREFIX="$work" timeout 40m wineserver -w || true
  if ! prefix_works "$work"; then
    echo "the new Wine prefix does not run programs" >&2
    exit 1
  fi
  stop_server "$work"
  WINEPREFIX="$work" timeout 5m wineserver -w || true
  touch "$work/.prefix-ready"
  rm -rf "$template"
  mv "$work" "$template"
  trap - EXIT
}

ensure_wine_display
mkdir -p "$templates"
exec 9>"$templates/.lock"
flock 9
made_now=no
if [ ! -f "$template/.prefix-ready" ]; then
  make_template
  made_now=yes
fi

# The run's own copy; it is checked like the template before it is used.
stop_server "$prefix"
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
cp -a "$template" "$prefix.copy"
mv "$prefix.copy" "$prefix"
flock -u 9
# A template made just now ran its program a moment ago; its copy is not
# checked again (under emulation every session start of a prefix takes
# minutes). A template from an earlier run is checked through its copy.
if [ "$made_now" = no ] && ! prefix_works "$prefix"; then
  echo "the copied Wine prefix does not run programs; the template is made again" >&2
  stop_server "$prefix"
  flock 9
  rm -rf "$template"
  make_template
  stop_server "$prefix"
  rm -rf "$prefix"
  cp -a "$template" "$prefix"
  flock -u 9
  prefix_works "$prefix" || { echo "the Wine prefix does not run programs" >&2; exit 1; }
fi
# Whoever runs programs next starts the server they need.
stop_server "$prefix"
WINEPREFIX="$prefix" timeout 5m wineserver -w || true
