#!/usr/bin/env bash
# The end-to-end runs of the Windows programs under Wine, each from COM5 (a
# socat pseudo-terminal joined to COM6): Tessrin.exe records 16 MiB, asks
# before overwriting and reports an unplugging; tessrin-record.exe records
# 16 MiB and ends on Ctrl-C, on an unplugging, or waits across one with
# --reconnect, lists COM5, and tessrin-view.exe shows and follows what it
# records. Needs `scripts/build.sh windows` first; uses a Wine prefix of its
# own, removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(mktemp -d)"
export WINEPREFIX="$root/wine"
trap 'wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; rm -rf "$root"' EXIT
(unset DISPLAY; cmake/wine-prefix.sh)
export TESSRIN_WINE_PRELOAD="$PWD/build/windows/tests/win32/shim/\$LIB/libtessrin_pty_modem.so"
rc=0
for test in win32_test_tessrin_exe_e2e win32_test_tessrin_record_exe_e2e; do
  cmake/wine-launcher.sh "build/windows/tests/win32/$test.exe" </dev/null || rc=1
done
exit "$rc"
