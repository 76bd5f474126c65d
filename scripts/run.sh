#!/usr/bin/env bash
# Sets up, builds and starts Tessrin.
# With a display and serial ports: opens the window. With a display but no
# serial port: the demo, a virtual port sending test data, in the window.
# Without a display: the same demo in a virtual display, recorded by itself.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh release >/dev/null

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && { [ -n "${WAYLAND_DISPLAY:-}" ] || xdpyinfo >/dev/null 2>&1; }; then
  if [ -n "$(build/release/tools/tessrin-ports 2>/dev/null)" ]; then
    exec build/release/app/tessrin
  fi
  exec scripts/demo.sh window
fi
exec scripts/demo.sh headless
