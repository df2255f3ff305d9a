# Sourced by the clang checks. Formatting and findings change between clang
# releases, so each check pins one major version (Debian bookworm's is 14).
#
# pinned_clang_tool NAME MAJOR VARIABLE: sets $tool to the binary named by
# $VARIABLE, else NAME-MAJOR, else NAME, and $version to its version line;
# exits 2 naming what it found when that is missing or another major version.
pinned_clang_tool() {
  local name=$1 major=$2 candidate check=${0##*/}
  tool=${!3:-}
  if [ -z "$tool" ]; then
    for candidate in "$name-$major" "$name"; do
      if command -v "$candidate" >/dev/null; then
        tool=$candidate
        break
      fi
    done
  fi
  if [ -z "$tool" ] || ! command -v "$tool" >/dev/null; then
    echo "${check%.sh}: $name $major not found (Debian: apt-get install $name-$major)" >&2
    exit 2
  fi
  version=$("$tool" --version 2>&1 | grep -m 1 -i 'version' || true)
  if ! [[ $version =~ version[[:space:]]+([0-9]+)\. ]] || [ "${BASH_REMATCH[1]}" != "$major" ]; then
    echo "${check%.sh}: $tool is \"$version\"; the check needs $name major version $major exactly" >&2
    exit 2
  fi
}
