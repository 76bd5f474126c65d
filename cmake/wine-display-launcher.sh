#!/bin/sh
# Runs a Windows program under Wine on a real display driver: Wine's X11
# driver on a virtual X display (Xvfb) of its own, at a given screen
# resolution in dots per inch. For the window tests that look at what is
# painted and at the scaled layout.
#   wine-display-launcher.sh DPI PROGRAM [ARG...]
# The prefix is $WINEPREFIX-x11-DPI (beside the one wine-launcher.sh uses,
# so it goes with it), made on first use with the resolution in
# HKCU\Control Panel\Desktop\LogPixels, which Wine reads as each of its
# processes starts. Its server is stopped before the display at the end, so
# that nothing of Wine outlives the display it was using.
set -eu
dpi="$1"
shift
: "${WINEPREFIX:=${XDG_CACHE_HOME:-$HOME/.cache}/tessrin/wine}"
export WINEPREFIX="$WINEPREFIX-x11-$dpi"
export WINEDEBUG="${WINEDEBUG:--all}"
# The program checks that it got what was asked for.
export TESSRIN_TEST_DPI="$dpi"
here="$(cd "$(dirname "$0")" && pwd)"

work="$(mktemp -d)"
xvfb=""
stop() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  [ -z "$xvfb" ] || wait "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 143' TERM INT HUP

# Xvfb picks a free display and writes its number once it accepts clients.
mkfifo "$work/display"
Xvfb -displayfd 5 -nolisten tcp -screen 0 1280x1024x24 5>"$work/display" \
  </dev/null >"$work/xvfb.log" 2>&1 &
xvfb=$!
read -r number <"$work/display" || true
if [ -z "${number:-}" ]; then
  echo "wine-display-launcher: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$number"

"$here/wine-prefix.sh"
if [ ! -f "$WINEPREFIX/.tessrin-dpi" ]; then
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
    </dev/null >/dev/null 2>&1
  touch "$WINEPREFIX/.tessrin-dpi"
fi
if [ -n "${TESSRIN_WINE_PRELOAD:-}" ]; then
  export LD_PRELOAD="$TESSRIN_WINE_PRELOAD${LD_PRELOAD:+:$LD_PRELOAD}"
fi
# In the background, so that a TERM (a test's time limit) is handled at
# once and takes Wine and the display with it.
wine "$@" &
status=0
wait $! || status=$?
exit "$status"
