#!/usr/bin/env bash
# Installs the Debian packages Tessrin needs. Safe to run again: packages
# already present are left alone.
#   scripts/setup.sh run    building the program and running it or the demo
#   scripts/setup.sh test   that, plus the tests, fuzzing, benchmarks and the
#                           package (the default)
#   scripts/setup.sh windows  the 32-bit Windows cross build and Wine to run
#                           its tests (about 1.9 GB installed)
#   scripts/setup.sh arm    the arm64 and armhf cross builds and qemu-user to
#                           run their tests
#   scripts/setup.sh hardware  QEMU and busybox for the real-driver tests
set -euo pipefail
need="${1:-test}"

run_packages=(
  build-essential g++ cmake ninja-build pkg-config
  qt6-base-dev libgl-dev libudev-dev
  qt6-translations-l10n fonts-liberation2
  # the demo: a virtual port, and a virtual display when there is none
  socat xvfb xauth x11-utils xdotool imagemagick
)
test_packages=(
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev
  # the package and its test: shlibdeps, the menu entry's and metainfo checks
  dpkg-dev file desktop-file-utils appstream python3
)
# The mingw-w64 compiler with the posix thread model (std::thread),
# GoogleTest's sources to build with it, Wine for 32-bit programs (from the
# i386 architecture), socat for the virtual ports, and clang's -m32 with the
# i386 C library for the pseudo-terminal shim that Wine loads (not
# gcc-multilib, which conflicts with the ARM cross packages).
windows_packages=(
  cmake ninja-build
  g++-mingw-w64-i686-posix googletest
  wine wine32:i386 clang libc6-dev-i386 lib32gcc-12-dev socat
)
# The ARM builds: clang for the targets, with the C and C++ libraries and
# binutils of Debian's cross packages (gcc's cross compilers conflict with
# gcc-multilib), GoogleTest's sources, and qemu-user to run the tests.
arm_packages=(
  cmake ninja-build clang googletest socat dpkg-dev file
  libstdc++-12-dev-arm64-cross libgcc-12-dev-arm64-cross libc6-dev-arm64-cross binutils-aarch64-linux-gnu
  libstdc++-12-dev-armhf-cross libgcc-12-dev-armhf-cross libc6-dev-armhf-cross binutils-arm-linux-gnueabihf
  qemu-user
)
# The hardware stage: a QEMU guest with software emulation, busybox for its
# initramfs (the kernel comes from Debian's package, downloaded by the
# stage itself into build/hardware).
hardware_packages=(
  qemu-system-x86 busybox-static python3 file
)

case "$need" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  windows) packages=("${windows_packages[@]}") ;;
  arm) packages=("${arm_packages[@]}") ;;
  hardware) packages=("${hardware_packages[@]}") ;;
  *) echo "usage: scripts/setup.sh [run|test|windows|arm|hardware]" >&2; exit 2 ;;
esac

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Wine's 32-bit half comes from the i386 architecture (its packages are
# missing then, so the lists are fetched again below).
if [ "$need" = windows ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing ${#missing[@]} Debian packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -q
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
