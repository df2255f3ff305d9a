#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine (as root).
#   install-deps.sh               everything: the builds, every suite, Wine
#   install-deps.sh native-demo   only what the native demo builds with (a
#                                 compiler, CMake, Ninja): no test framework,
#                                 JDK, Mono, pytest, mingw-w64, Wine, 32-bit
#                                 architecture, emulation or fonts
set -euo pipefail
profile=${1:-all}
case "$profile" in
  all | native-demo) ;;
  *) echo "usage: $0 [all|native-demo]" >&2; exit 2 ;;
esac
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
if [ "$profile" = all ]; then
  [ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
  [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev libgmock-dev)
  command -v i686-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-i686)
  command -v wine >/dev/null || need+=(wine)
  dpkg -s wine32:i386 >/dev/null 2>&1 || need+=(wine32:i386)
  command -v xvfb-run >/dev/null || need+=(xvfb)
  command -v javac >/dev/null || need+=(default-jdk-headless)
  [ -f /usr/share/java/junit-platform-console-standalone.jar ] || need+=(junit5)
  # The .NET binding and its NUnit suite under Mono; the Python binding's pytest suite.
  command -v mcs >/dev/null || need+=(mono-mcs)
  command -v mono >/dev/null || need+=(mono-runtime)
  command -v nunit-console >/dev/null || need+=(nunit-console)
  [ -f /usr/lib/cli/nunit.framework-2.6.3/nunit.framework.dll ] || need+=(libnunit-cil-dev)
  command -v pytest-3 >/dev/null || need+=(python3-pytest)
  # The SDK check installs the Python package with Debian's pip, offline.
  /usr/bin/python3 -m pip --version >/dev/null 2>&1 || need+=(python3-pip)
  /usr/bin/python3 -c "import setuptools" 2>/dev/null || need+=(python3-setuptools)
  # Wirelane.lib (llvm-dlltool) and the SDK check's link with Microsoft's linker flavour (lld-link).
  command -v llvm-dlltool >/dev/null || need+=(llvm)
  command -v lld-link >/dev/null || need+=(lld)
  command -v clang++ >/dev/null || need+=(clang)
  command -v ccache >/dev/null || need+=(ccache)
  # docs/printersim.md talks to printersim's control socket through it.
  command -v socat >/dev/null || need+=(socat)
  # The format and tidy checks pin version 14 (Debian bookworm's).
  command -v clang-format-14 >/dev/null || need+=(clang-format-14)
  command -v clang-tidy-14 >/dev/null || need+=(clang-tidy-14)
  # A Japanese font, so Wine draws the setting dialog's Japanese captions.
  fc-list :lang=ja 2>/dev/null | grep -q . || need+=(fonts-vlgothic)
fi
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "missing packages: ${need[*]} (run as root to install them)" >&2
    exit 1
  fi
  if [ "$profile" = all ]; then
    dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  fi
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}"
fi
[ "$profile" = native-demo ] || bash "$(dirname "${BASH_SOURCE[0]}")/enable-i386-exec.sh"
