#!/usr/bin/env bash
# The Windows installer under Wine: installs silently, then the installed
# Tessrin.exe, in a folder it may not write, records 16 MiB from COM5 and
# keeps its settings in %APPDATA%\Tessrin; the uninstaller removes what the
# installer put there and leaves the settings. Needs `scripts/build.sh
# windows` first; uses a Wine prefix of its own, removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
setup="$(ls build/windows/Tessrin-*-win32-setup.exe)"
root="$(mktemp -d)"
export WINEPREFIX="$root/wine"
installed=""
# Root writes any folder: the installed one is made immutable instead.
# (A failing command in the trap would be the script's status under set -e.)
trap '[ ! -d "$installed" ] || chattr -i "$installed" 2>/dev/null || true
      wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; rm -rf "$root"' EXIT
(unset DISPLAY; cmake/wine-prefix.sh)

fail() { echo "FAILED: $*" >&2; exit 1; }
# Waits until the condition holds; an installer's or uninstaller's process
# goes on after the one started (NSIS copies its uninstaller away first).
await() {
  for _ in $(seq 1200); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for: $1"
}
# The installed program under drive_c, wherever the prefix's Program Files is.
find_installed() { find "$WINEPREFIX/drive_c" -path '*/Tessrin/Tessrin.exe' -not -path '*/users/*' | head -n1; }

# The zip holds the same programs side by side.
zip_listing="$(cmake -E tar tf "$(ls build/windows/Tessrin-*-win32.zip)")"
for f in Tessrin.exe tessrin-record.exe tessrin-view.exe README.md LICENSE.txt; do
  grep -q "/$f\$" <<<"$zip_listing" || fail "not in the zip: $f"
done

cmake/wine-launcher.sh "$setup" /S </dev/null >/dev/null 2>&1
await '[ -n "$(find_installed)" ] && [ -f "$(dirname "$(find_installed)")/Uninstall.exe" ]'
exe="$(find_installed)"
installed="$(dirname "$exe")"
for f in Tessrin.exe tessrin-record.exe tessrin-view.exe README.md LICENSE.txt Uninstall.exe; do
  [ -f "$installed/$f" ] || fail "not installed: $f"
done
[ -n "$(find "$WINEPREFIX/drive_c" -name Tessrin.lnk)" ] || fail "no Start-menu entry"
echo "installed into ${installed#"$WINEPREFIX/"}"

chattr +i "$installed"
export TESSRIN_WINE_PRELOAD="$PWD/build/windows/tests/win32/shim/\$LIB/libtessrin_pty_modem.so"
export TESSRIN_INSTALLED_EXE="$(winepath -w "$exe")"
cmake/wine-launcher.sh build/windows/tests/win32/win32_test_tessrin_exe_e2e.exe \
  --gtest_filter='InstalledTessrinExe.*' </dev/null 2>&1 |
  tee "$root/e2e.log" | grep -v '^\[ *\(RUN\|OK\) *\]' || true
grep -q '^\[  PASSED  \] 1 test' "$root/e2e.log" || fail "the installed program's recording"
chattr -i "$installed"

settings="$(find "$WINEPREFIX/drive_c/users" -path '*/Tessrin/Tessrin.ini' | head -n1)"
[ -n "$settings" ] || fail "no settings under %APPDATA%"
cmake/wine-launcher.sh "$installed/Uninstall.exe" /S </dev/null >/dev/null 2>&1
await '[ ! -e "$installed" ] && [ -z "$(find "$WINEPREFIX/drive_c" -name Tessrin.lnk)" ]'
[ -f "$settings" ] || fail "the uninstaller took the settings"
echo "installed, recorded, kept the settings in %APPDATA%, uninstalled"
