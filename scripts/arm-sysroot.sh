#!/usr/bin/env bash
# Makes the root a board of that architecture has, for building and
# testing the window there: Debian's own packages of Qt, libudev and the C
# and C++ libraries for that architecture, unpacked (not installed, no
# script run) with merged /usr as on an installed system, into
# build/sysroot-ARCH/root. The machine's own packages stay as they are
# (multiarch Qt would upgrade some of them in lockstep). A second run keeps
# what is there.
#   scripts/arm-sysroot.sh ARCH      (arm64)
# Prints the root's folder; exits 77 when the packages cannot be had.
set -euo pipefail
cd "$(dirname "$0")/.."
arch="$1"
dir="$PWD/build/sysroot-$arch"
packages="qt6-base-dev,libudev-dev,libstdc++-12-dev,libc6-dev"
if [ -f "$dir/root/.tessrin-packages" ] && [ "$(cat "$dir/root/.tessrin-packages")" = "$packages" ]; then
  echo "$dir/root"
  exit 0
fi
rm -rf "$dir"
mkdir -p "$dir"
# shellcheck disable=SC1091
suite="$(. /etc/os-release && echo "$VERSION_CODENAME")"
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && sources+=("$f")
done
# Unpacking runs nothing of the packages; as nobody it cannot reach past
# the folder anyway.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody:nogroup "$dir"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
"${as_user[@]}" env HOME="$dir" TMPDIR="$dir" \
  mmdebstrap --mode=chrootless --variant=extract --architectures="$arch" --skip=check/qemu --quiet \
  --setup-hook='for d in bin sbin lib; do mkdir -p "$1/usr/$d"; ln -s "usr/$d" "$1/$d"; done' \
  --include="$packages" "$suite" "$dir/root.new" "${sources[@]}" </dev/null >"$dir/mmdebstrap.log" 2>&1 ||
  { tail -n 20 "$dir/mmdebstrap.log" >&2; echo "the $arch packages could not be had"; exit 77; }
echo "$packages" >"$dir/root.new/.tessrin-packages"
mv "$dir/root.new" "$dir/root"
echo "$dir/root"
