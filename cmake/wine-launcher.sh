#!/bin/sh
# Runs a Windows program under Wine: CTest's emulator for the cross build, and
# the way to start a program of build/windows by hand.
#   WINEPREFIX            the prefix; default a per-user one, made on first use
#   TESSRIN_WINE_PRELOAD  a library for Wine's own processes (the pty
#                         modem-line shim); "$LIB" in it picks the build that
#                         fits each process, 32 or 64 bit
set -e
: "${WINEPREFIX:=${XDG_CACHE_HOME:-$HOME/.cache}/tessrin/wine}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
"$(dirname "$0")/wine-prefix.sh"
if [ -n "${TESSRIN_WINE_PRELOAD:-}" ]; then
  export LD_PRELOAD="$TESSRIN_WINE_PRELOAD${LD_PRELOAD:+:$LD_PRELOAD}"
fi
exec wine "$@"
