#!/usr/bin/env bash
# Makes a Wine prefix at PREFIX: wine-prefix.sh PREFIX [--remake]
#
# Making a prefix takes tens of minutes where Wine runs through emulation, so
# it is made once per machine as a template outside any clone, keyed by the
# Wine version and the hash of the scripts that make it, and copied from there.
# The template is made in a temporary folder and renamed into place only after
# its install has ended, so a killed run never leaves half a template. The
# first program of the copy's session (scripts/wine-run.sh) checks it: under
# emulation every session start of a prefix takes minutes, so no session is
# started here only to check. --remake throws the template away and makes it
# again (wine-run.sh asks for it when that first program does not run). Every
# Wine step is bounded.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
prefix=${1:?usage: wine-prefix.sh PREFIX [--remake]}
remake=${2:-}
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
  WINEPREFIX="$1" timeout 30m wine cmd.exe /c echo wirelane-prefix-ok </dev/null >"$1.check" 2>/dev/null || true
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
  WINEPREFIX="$work" timeout 30m wineboot --init </dev/null >/dev/null 2>&1 || true
  # The install has ended when its session has: the server saves the registry
  # as it ends. A session still busy after the bound is waited for by a
  # program (it starts once the install is over), then stopped.
  if ! WINEPREFIX="$work" timeout 40m wineserver -w; then
    if ! prefix_works "$work"; then
      echo "the new Wine prefix does not run programs" >&2
      exit 1
    fi
    stop_server "$work"
    WINEPREFIX="$work" timeout 5m wineserver -w || true
  fi
  # Every session would start the desktop-menu builder, one more program
  # start (a minute under emulation) that nothing here needs.
  sed -i '/^"winemenubuilder"="C:\\\\windows\\\\system32\\\\winemenubuilder.exe -a -r"$/d' "$work/system.reg"
  touch "$work/.prefix-ready"
  rm -rf "$template"
  mv "$work" "$template"
  trap - EXIT
}

ensure_wine_display
mkdir -p "$templates"
exec 9>"$templates/.lock"
flock 9
[ "$remake" = --remake ] && rm -rf "$template"
if [ ! -f "$template/.prefix-ready" ]; then
  make_template
fi

# The run's own copy.
stop_server "$prefix"
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
cp -a "$template" "$prefix.copy"
mv "$prefix.copy" "$prefix"
flock -u 9
