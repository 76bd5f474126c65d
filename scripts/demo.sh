#!/usr/bin/env bash
# The Tessrin demo: a virtual serial port (a socat pseudo-terminal linked
# into /dev) fed with readable test data, recorded by the real program.
#   scripts/demo.sh           the window on your desktop; you press Start/Stop
#   scripts/demo.sh headless  in a virtual display (Xvfb): records a few
#                             seconds by itself and says what it recorded
# Expects a release build (scripts/run.sh makes one).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode="${1:-window}"
exe="$root/build/release/app/tessrin"
[ -x "$exe" ] || { echo "no build at $exe: run scripts/run.sh" >&2; exit 1; }

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "the demo port is made in /dev, which needs root (or sudo)" >&2; exit 1; }
  SUDO="sudo"
fi

port="ttyTessrinDemo"
[ -e "/dev/$port" ] && port="ttyTessrinDemo$$"
work="$(mktemp -d /tmp/tessrin-demo.XXXXXX)"
capture="$work/capture.txt"
socat_pid="" xvfb_pid="" app_pid=""

cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$socat_pid" ] && $SUDO kill "$socat_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT

# The virtual port belongs to the user who runs the demo.
$SUDO socat "pty,raw,echo=0,link=/dev/$port,user=$(id -un),mode=600" \
  SYSTEM:"exec '$root/scripts/demo-feed.sh'" &
socat_pid=$!
for _ in $(seq 100); do [ -e "/dev/$port" ] && break; sleep 0.05; done
[ -e "/dev/$port" ] || { echo "socat did not create /dev/$port" >&2; exit 1; }

# A copy of the program keeps its own settings file, so the demo leaves the
# settings of your real installation alone; it preselects the demo port.
cp "$exe" "$work/tessrin"
printf '[General]\r\nPort=%s\r\nBaudrate=115200\r\nFilename=%s\r\n' "$port" "$capture" > "$work/Tessrin.ini"

if [ "$mode" != "headless" ]; then
  echo "Virtual port /dev/$port is sending test data. The window opens with it selected"
  echo "(beside any other port of this machine); press Start, watch the count, press Stop."
  "$work/tessrin" || true
  size=$(stat -c %s "$capture" 2>/dev/null || echo 0)
  echo "Recorded $size bytes into $capture"
  exit 0
fi

display=""
for n in $(seq 99 140); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.05; done
export DISPLAY="$display" QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$work/runtime}"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

"$work/tessrin" >"$work/tessrin.log" 2>&1 &
app_pid=$!
window="$(timeout 20 xdotool search --sync --onlyvisible --name '^Tessrin$' | head -n 1)"
[ -n "$window" ] || { echo "the window did not appear" >&2; exit 1; }

# Button1 ("Start"/"Stop") sits at 276,84 with size 73 x 25 in the client area.
click_button() { xdotool mousemove --window "$window" 312 96 click 1; }
sleep 0.5
click_button
sleep 4
shot="$work/tessrin-window.png"
# The window's own image can be unreadable without a window manager: cut it
# out of the screen instead.
eval "$(xdotool getwindowgeometry --shell "$window")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shot"
click_button
sleep 0.5
kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
app_pid=""

size=$(stat -c %s "$capture" 2>/dev/null || echo 0)
echo "Tessrin recorded $size bytes from the virtual port /dev/$port into $capture"
echo "Screenshot of the window: $shot"
if [ "$size" -gt 0 ]; then
  echo "First lines of the recording:"
  head -n 3 "$capture" | tr -d '\r' | sed 's/^/  /'
fi
[ "$size" -gt 0 ]
