#!/bin/sh
# Makes sure the Wine prefix $WINEPREFIX is ready for our programs and that
# its server runs; called by wine-launcher.sh before every program.
#
# On first use it makes the prefix: Wine's first start; no display driver
# when there is no display (a hidden window then needs none); COM5 and COM6
# mapped to links inside the prefix, where the driver tests put the two ends
# of a socat pseudo-terminal pair (named tty-com5 and tty-com6: a file named
# like a device, com5, would be that device to every Windows program). Wine reads both settings when its server
# starts, so the server is restarted after them.
#
# Every call: a server that stays up for 60 s after the last program, with
# Wine's helper processes started apart from the caller's output (a helper
# started by a program whose output is piped keeps the pipe open, and the
# reader, CTest for one, waits until the helper ends).
set -e
: "${WINEPREFIX:?WINEPREFIX must be set}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
mkdir -p "$(dirname "$WINEPREFIX")"

# The lock's descriptor is closed for what is started, or the server would
# hold the lock for as long as it runs.
start_server() {
  if wineserver -p60 2>/dev/null 9>&-; then
    wine cmd /c exit </dev/null >/dev/null 2>&1 9>&-
  fi
}

(
  flock 9
  if [ ! -f "$WINEPREFIX/.tessrin-ready" ]; then
    start_server
    if [ -z "${DISPLAY:-}" ]; then
      wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1 9>&-
    fi
    mkdir -p "$WINEPREFIX/tessrin-ports"
    for port in COM5 COM6; do
      wine reg add 'HKLM\Software\Wine\Ports' /v "$port" \
        /d "$WINEPREFIX/tessrin-ports/tty-$(echo "$port" | tr 'A-Z' 'a-z')" /f </dev/null >/dev/null 2>&1 9>&-
    done
    wineserver -k || true
    wineserver -w || true
    touch "$WINEPREFIX/.tessrin-ready"
  fi
  start_server
) 9>"$WINEPREFIX.lock"
