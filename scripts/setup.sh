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
  # the packages and their test: shlibdeps, the menu entry's and metainfo
  # checks, lintian, hardening-check (devscripts), the service's checks
  # (systemd), the man pages, and a scratch root of Debian's essential
  # packages to install the recorder package into (mmdebstrap)
  dpkg-dev file desktop-file-utils appstream python3
  lintian devscripts systemd man-db mmdebstrap
  # the viewer's benchmark measures beside these
  xxd bsdextrautils
  # the cost of an arrival: the peers bench_arrivals measures beside, the
  # counter of each one's system calls, and user-mode instructions
  picocom tio strace valgrind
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
  # the window tests on a real display driver: a virtual X display
  xvfb
  # the downloads: the icon and the installer
  icoutils nsis
)
# The ARM builds: clang for the targets, with the C and C++ libraries and
# binutils of Debian's cross packages (gcc's cross compilers conflict with
# gcc-multilib), GoogleTest's sources, and qemu-user to run the tests; for
# their packages lintian and a scratch root of the board's architecture
# (mmdebstrap).
arm_packages=(
  cmake ninja-build clang googletest socat dpkg-dev file lintian mmdebstrap
  libstdc++-12-dev-arm64-cross libgcc-12-dev-arm64-cross libc6-dev-arm64-cross binutils-aarch64-linux-gnu
  libstdc++-12-dev-armhf-cross libgcc-12-dev-armhf-cross libc6-dev-armhf-cross binutils-arm-linux-gnueabihf
  qemu-user python3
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

# What a stage needs, tried rather than looked up: a package that another
# package manager run has unpacked but not yet configured is listed, but
# of no use. Prints what is missing, one item a line; silent when all works.
probe_dir="$(mktemp -d)"
trap 'rm -rf "$probe_dir"' EXIT
works() {
  case "$need" in
    run|test)
      command -v cmake >/dev/null && command -v ninja >/dev/null || echo "cmake and ninja"
      printf 'int main() { return 0; }\n' >"$probe_dir/probe.cpp"
      g++ -std=c++20 -o "$probe_dir/probe" "$probe_dir/probe.cpp" 2>/dev/null || echo "a working g++"
      pkg-config --exists Qt6Widgets libudev 2>/dev/null || echo "Qt 6 Widgets and libudev for building"
      command -v socat >/dev/null && command -v Xvfb >/dev/null || echo "socat and Xvfb for the demo"
      if [ "$need" = test ]; then
        pkg-config --exists gtest gmock 2>/dev/null || echo "GoogleTest and GoogleMock"
        clang++ -fsanitize=fuzzer -o "$probe_dir/fuzz" -x c++ - 2>/dev/null <<<'
          #include <cstddef>
          #include <cstdint>
          extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' ||
          echo "clang with libFuzzer"
        command -v dpkg-shlibdeps >/dev/null || echo "dpkg-shlibdeps for the package"
      fi ;;
    windows)
      printf '#include <thread>\nint main() { std::thread t([] {}); t.join(); }\n' >"$probe_dir/probe.cpp"
      i686-w64-mingw32-g++-posix -std=c++20 -o "$probe_dir/probe.exe" "$probe_dir/probe.cpp" 2>/dev/null ||
        echo "the mingw-w64 compiler with posix threads (i686-w64-mingw32-g++-posix)"
      # The modem-line shim that Wine loads is a 32-bit Linux library.
      printf '#include <errno.h>\nint f(void) { return errno; }\n' >"$probe_dir/probe.c"
      # Built as the shim is (tests/win32/CMakeLists.txt).
      clang -m32 -isystem /usr/include/x86_64-linux-gnu -shared -fPIC -o "$probe_dir/probe.so" \
        "$probe_dir/probe.c" 2>/dev/null ||
        echo "a 32-bit C compiler (clang -m32 with the i386 C library)"
      wine --version >/dev/null 2>&1 || echo "Wine (wine --version fails)"
      command -v socat >/dev/null || echo "socat" ;;
  esac
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ] && [ -z "$(works)" ]; then
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
# Another package manager run may hold the lock: wait for it (up to ten
# minutes), and let apt finish what such a run left unconfigured.
apt_get() { $SUDO apt-get -o DPkg::Lock::Timeout=600 "$@"; }
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing ${#missing[@]} Debian packages: ${missing[*]}"
  apt_get update -q
  apt_get install -y -q --no-install-recommends "${missing[@]}"
fi
if [ -n "$(works)" ]; then
  apt_get install -y -q -f --no-install-recommends "${packages[@]}"
fi
problems="$(works)"
if [ -n "$problems" ]; then
  echo "scripts/setup.sh $need: still missing after installing: $(paste -sd ';' <<<"$problems" | sed 's/;/; /g')" >&2
  exit 1
fi
