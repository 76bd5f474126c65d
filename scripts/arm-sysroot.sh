#!/usr/bin/env bash
# Makes the root a board of that architecture has, for building and
# testing the window there: Debian's own packages of Qt, libudev and the C
# and C++ libraries for that architecture, unpacked (not installed, no
# script run) with merged /usr as on an installed system, into
# build/sysroot-ARCH/root. The machine's own packages stay as they are
# (multiarch Qt would upgrade some of them in lockstep). Beside the root,
# build/sysroot-ARCH/dpkg is a package database made from the same .debs
# (scripts/deb-database.sh), for dpkg-shlibdeps to name the board's
# packages a program needs. A second run keeps what is there.
#   scripts/arm-sysroot.sh ARCH      (arm64)
# Prints the root's folder; exits 77 when the packages cannot be had.
set -euo pipefail
cd "$(dirname "$0")/.."
arch="$1"
dir="$PWD/build/sysroot-$arch"
packages="qt6-base-dev,libudev-dev,libstdc++-12-dev,libc6-dev"
# What the folder holds, and where: the database names the files by their
# paths on this machine.
made="$packages with a package database for $dir/root, links relative"
if [ -f "$dir/root/.tessrin-packages" ] && [ "$(cat "$dir/root/.tessrin-packages")" = "$made" ]; then
  echo "$dir/root"
  exit 0
fi
rm -rf "$dir"
mkdir -p "$dir"
# shellcheck source=scripts/apt-sources.sh
. scripts/apt-sources.sh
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
  --skip=cleanup/apt/cache \
  --include="$packages" "$suite" "$dir/root.new" "${sources[@]}" </dev/null >"$dir/mmdebstrap.log" 2>&1 ||
  { tail -n 20 "$dir/mmdebstrap.log" >&2; echo "the $arch packages could not be had"; exit 77; }
# A link to an absolute path (libm.so -> /lib/.../libm.so.6) would point
# into the machine: the linker then takes the static libm.a instead, whose
# objects reach into the C library's private symbols. Made relative, each
# stays in the root.
while IFS= read -r -d '' link; do
  ln -sfn "$(realpath -ms --relative-to="$(dirname "$link")" "$dir/root.new$(readlink "$link")")" "$link"
done < <(find "$dir/root.new" -type l -lname '/*' -print0)
# The .debs unpacked, kept in the root's apt cache until here.
cache="$dir/root.new/var/cache/apt/archives"
scripts/deb-database.sh "$dir/dpkg" "$dir/root" "$cache"/*.deb
rm -f "$cache"/*.deb
echo "$made" >"$dir/root.new/.tessrin-packages"
mv "$dir/root.new" "$dir/root"
echo "$dir/root"
