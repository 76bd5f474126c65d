#!/usr/bin/env bash
# The end-to-end run of Tessrin.exe under Wine: records 16 MiB from COM5 (a
# socat pseudo-terminal joined to COM6), the overwrite question, an
# unplugging. Needs `scripts/build.sh windows` first; uses a Wine prefix of
# its own, removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(mktemp -d)"
export WINEPREFIX="$root/wine"
trap 'wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; rm -rf "$root"' EXIT
(unset DISPLAY; cmake/wine-prefix.sh)
export TESSRIN_WINE_PRELOAD="$PWD/build/windows/tests/win32/shim/\$LIB/libtessrin_pty_modem.so"
cmake/wine-launcher.sh build/windows/tests/win32/win32_test_tessrin_exe_e2e.exe </dev/null
