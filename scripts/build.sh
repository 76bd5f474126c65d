#!/usr/bin/env bash
# Configures and builds one configuration: release (default), asan, tsan, or
# windows (32-bit Windows with mingw-w64; its tests run under Wine; also
# makes the downloads, Tessrin-VERSION-win32.zip and -setup.exe, in
# build/windows), arm64 or armhf (cross builds without the Qt window; the
# tests run under qemu-user), arm64-window (the arm64 build with the window,
# against a board's own packages unpacked by scripts/arm-sysroot.sh).
#   scripts/build.sh [release|asan|tsan|windows|arm64|armhf|arm64-window] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
config="${1:-release}"
shift || true
case "$config" in
  release) args=(-DCMAKE_BUILD_TYPE=Release) ;;
  asan) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSRIN_SANITIZE=address) ;;
  tsan) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSRIN_SANITIZE=thread) ;;
  windows) args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw32.cmake") ;;
  arm64) args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-aarch64.cmake" -DTESSRIN_QT=OFF) ;;
  armhf) args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-armhf.cmake" -DTESSRIN_QT=OFF) ;;
  arm64-window)
    sysroot="$(scripts/arm-sysroot.sh arm64 | tail -n 1)"
    # A build against an earlier root links what that root held: it goes.
    if ! cmp -s "$sysroot/.tessrin-packages" "build/$config/.tessrin-sysroot" 2>/dev/null; then
      rm -rf "build/$config"
      mkdir -p "build/$config"
      cp "$sysroot/.tessrin-packages" "build/$config/.tessrin-sysroot"
    fi
    # Benchmarks under emulation would measure the emulator.
    args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-aarch64.cmake" -DTESSRIN_SYSROOT="$sysroot"
          -DTESSRIN_BUILD_BENCH=OFF) ;;
  *) echo "unknown configuration: $config" >&2; exit 2 ;;
esac
# With the tests, also in a tree that scripts/run.sh configured without them.
args+=(-DTESSRIN_BUILD_TESTS=ON)
if [ -n "${CI:-}" ]; then args+=(-DTESSRIN_WERROR=ON); fi
cmake -S . -B "build/$config" -G Ninja "${args[@]}" "$@" >/dev/null
cmake --build "build/$config"
if [ "$config" = windows ]; then
  (cd "build/$config" && cpack >/dev/null)
fi
