#!/bin/sh
# Usage: tools/target-root.sh DEBIAN-ARCH ROOT
#
# Puts the target's ncurses (headers, libraries, pkg-config files) from Debian's packages for
# DEBIAN-ARCH (arm64, s390x, i386) into ROOT, for a cross build to link and run against: the
# toolchain files' CARS_TARGET_ROOT. Nothing is installed for that architecture on this machine:
# installing it beside the machine's own (multiarch) needs the very same version of every shared
# package, the C library among them, which Debian's security archive does not carry for every
# architecture. apt needs the architecture's package lists:
#   dpkg --add-architecture DEBIAN-ARCH && apt-get update
set -eu
[ $# -eq 2 ] || { echo "usage: $0 DEBIAN-ARCH ROOT" >&2; exit 2; }
arch=$1
root=$(realpath -m "$2")
[ "$root" != / ] || { echo "$0: the root must not be /" >&2; exit 2; }
[ -f "$root/.complete" ] && exit 0

packages=""
for p in libncurses-dev libtinfo6 libncurses6 libncursesw6; do
  packages="$packages $p:$arch"
done
rm -rf "$root"
mkdir -p "$root/debs"
# shellcheck disable=SC2086 # one word per package
(cd "$root/debs" && apt-get download -q -o APT::Sandbox::User=root $packages)
for deb in "$root"/debs/*.deb; do
  dpkg-deb -x "$deb" "$root"
done
# /usr merged as on the machine, so that each library lies beside the link the linker takes.
if [ -d "$root/lib" ]; then
  cp -a "$root/lib/." "$root/usr/lib/"
  rm -rf "${root:?}/lib"
fi
ln -s usr/lib "$root/lib"
# Links to absolute paths (libtinfo.so -> /lib/...) point into the root instead of the machine.
find "$root" -type l -lname '/*' | while read -r link; do
  ln -sfn "$root$(readlink "$link")" "$link"
done
touch "$root/.complete"
