#!/usr/bin/env bash
# Wine for 32-bit Windows programs is itself a 32-bit Linux program. Kernels
# built without 32-bit support cannot execute it; there it runs through user
# mode emulation, registered with the kernel's binfmt_misc (needs root).
set -euo pipefail
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  exit 0
fi
if [ "$(id -u)" != 0 ]; then
  echo "32-bit programs do not run here; run as root to register emulation" >&2
  exit 1
fi
if ! command -v qemu-i386-static >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends qemu-user-static
fi
binfmt=/proc/sys/fs/binfmt_misc
[ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt"
if [ ! -e "$binfmt/qemu-i386" ]; then
  printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' > "$binfmt/register"
fi
/usr/lib/wine/wine --version >/dev/null
