#!/usr/bin/env bash
# Builds the Debian package from a release build, unpacks it into a scratch
# root and checks what an installation gives a user: the menu entry and its
# icon, the metainfo, the one-line answer without a display, and the
# installed program itself in a virtual display (Xvfb): as an ordinary user
# it opens its window with its icon, its file dialog speaks German under a
# German locale, and closing it writes ~/.config/tessrin/Tessrin.ini.
#   scripts/test-package.sh [build folder, default build/release]
# Exits 77 when the window cannot be tried here (no serial port to list and
# no root to make one).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
[ -x "$build/app/tessrin" ] || { echo "no release build in $build: run scripts/build.sh release" >&2; exit 1; }

work="$(mktemp -d /tmp/tessrin-package.XXXXXX)"
chmod 755 "$work"
xvfb_pid="" socat_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$socat_pid" ] && kill "$socat_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
ok() { echo "ok    $*"; }

# --- the package ---------------------------------------------------------
start=$SECONDS
(cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack -G DEB"; }
deb="$(ls -t "$build"/tessrin_*.deb | head -n 1)"
ok "package $(basename "$deb"), $(stat -c %s "$deb") bytes, made in $((SECONDS - start)) s"
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libqt6widgets6 libc6; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Section)" = electronics ] || fail "section"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"
ok "control: Depends: $depends"

root="$work/root"
dpkg -x "$deb" "$root"
usr="$root/usr"
for f in bin/tessrin bin/tessrin-ports share/doc/tessrin/LICENSE share/doc/tessrin/README.md \
         share/icons/hicolor/scalable/apps/tessrin.svg; do
  [ -f "$usr/$f" ] || fail "missing /usr/$f"
done
for size in 16 32 48 64 128 256; do
  png="$usr/share/icons/hicolor/${size}x${size}/apps/tessrin.png"
  file "$png" | grep -q "PNG image data, $size x $size" || fail "icon $png"
done
ok "files in place: programs, icons 16 to 256 and scalable, licence, README"

desktop="$(ls "$usr"/share/applications/*.desktop)"
desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
grep -qx 'Exec=tessrin' "$desktop" || fail "Exec is not tessrin"
grep -qx 'Icon=tessrin' "$desktop" || fail "Icon is not tessrin"
appstreamcli validate --no-net "$usr"/share/metainfo/*.metainfo.xml >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log"; fail "appstreamcli validate"; }
ok "menu entry $(basename "$desktop") and metainfo validate"

# --- without a display ---------------------------------------------------
rc=0
env -i PATH=/usr/bin:/bin HOME="$work" "$usr/bin/tessrin" >"$work/out" 2>"$work/err" || rc=$?
[ "$rc" -eq 1 ] || fail "without a display the exit status is $rc, not 1"
[ ! -s "$work/out" ] && [ "$(wc -l <"$work/err")" -eq 1 ] || fail "without a display: $(cat "$work/out" "$work/err")"
grep -q 'needs a graphical display' "$work/err" || fail "without a display: $(cat "$work/err")"
ok "without a display: exit 1, one line: $(cat "$work/err")"

# --- the installed program in a virtual display --------------------------
# As an ordinary user, who may not write the program's folder: nobody when
# run as root, else the caller with the folder made read-only.
home="$work/home"
mkdir -p "$home" "$work/runtime"
run_as=()
port=""
if [ "$(id -u)" -eq 0 ]; then
  chown 65534:65534 "$home" "$work/runtime"
  run_as=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
  port="ttyTessrinPackage$$"
  socat "pty,raw,echo=0,link=/dev/$port" "pty,raw,echo=0" &
  socat_pid=$!
  for _ in $(seq 100); do [ -e "/dev/$port" ] && break; sleep 0.05; done
  [ -e "/dev/$port" ] || fail "socat did not make /dev/$port"
else
  chmod a-w "$usr/bin"
  port="$("$usr/bin/tessrin-ports" | head -n 1)"
  if [ -z "$port" ]; then
    echo "the window was not tried: no serial port here, and making one in /dev needs root"
    exit 77
  fi
fi
chmod 700 "$work/runtime"

display=""
for n in $(seq 120 160); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || fail "no free X display number"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.05; done
export DISPLAY="$display"

# Asks a window to close as a window manager's close box would
# (WM_DELETE_WINDOW); xdotool only destroys windows.
close_window() {
  python3 - "$1" <<'EOF'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 16)]
d = x.XOpenDisplay(None)
if not d:
    sys.exit("cannot open the display")
e = ClientMessage(type=33, window=int(sys.argv[1]), format=32)  # 33: ClientMessage
e.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, int(sys.argv[1]), 0, 0, ctypes.byref(e))
x.XFlush(d)
EOF
}

start=$SECONDS
env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY="$display" XDG_RUNTIME_DIR="$work/runtime" \
  LANG=de_DE.UTF-8 QT_QPA_PLATFORM=xcb "${run_as[@]}" "$usr/bin/tessrin" >"$work/tessrin.log" 2>&1 &
app_pid=$!
window="$(timeout 30 xdotool search --sync --onlyvisible --name '^Tessrin$' | head -n 1)" || true
[ -n "$window" ] || { cat "$work/tessrin.log"; fail "the window did not appear"; }
ok "the installed program opened its window as $("${run_as[@]}" id -un) in $((SECONDS - start)) s"
icons="$(xprop -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | paste -sd ' ')"
for size in 16 32 48 64 128; do
  [[ "$icons" == *"Icon ($size x $size)"* ]] || fail "the window's icon lacks $size x $size: $icons"
done
wm_class="$(xprop -id "$window" WM_CLASS)"
[[ "$wm_class" == *'"tessrin"'* ]] || fail "the window's class: $wm_class"
ok "the window shows its icon ($icons) and names its class tessrin, as the menu entry expects"

# BitBtn1, the browse button, sits at 324,52 with size 25 x 21.
# A click that comes before the window takes input is lost: click again
# until the dialog is there.
dialog=""
for _ in $(seq 10); do
  xdotool mousemove --window "$window" 336 62 click 1
  # The title is matched without its umlaut (its bytes depend on the locale), then read in UTF-8.
  dialog="$(timeout 3 xdotool search --sync --onlyvisible --name 'ffnen$' | head -n 1)" || true
  [ -z "$dialog" ] || break
done
[ -n "$dialog" ] || fail "no file dialog titled Öffnen under LANG=de_DE.UTF-8"
title="$(xprop -id "$dialog" _NET_WM_NAME)"
[[ "$title" == *'"Öffnen"'* ]] || fail "the file dialog's title: $title"
ok "under LANG=de_DE.UTF-8 the file dialog is titled Öffnen"
close_window "$dialog"
for _ in $(seq 200); do xdotool search --onlyvisible --name 'ffnen$' >/dev/null 2>&1 || break; sleep 0.05; done

close_window "$window"
rc=0
timeout 20 tail --pid="$app_pid" -f /dev/null || fail "the program did not end after its window was closed"
wait "$app_pid" || rc=$?
app_pid=""
[ "$rc" -eq 0 ] || { cat "$work/tessrin.log"; fail "exit status $rc after the close"; }
settings="$home/.config/tessrin/Tessrin.ini"
[ -f "$settings" ] || { cat "$work/tessrin.log"; fail "no $settings after the close"; }
first_port="$("$usr/bin/tessrin-ports" | head -n 1)"
expected="$(printf '[General]\r\nPort=%s\r\nBaudrate=19200\r\nFilename=\r\n' "$first_port")"
[ "$(cat "$settings")" = "$expected" ] || fail "the settings: $(cat -A "$settings")"
[ ! -e "$usr/bin/Tessrin.ini" ] || fail "settings written beside the installed program"
ok "closing the window wrote ~/.config/tessrin/Tessrin.ini ($(tr -d '\r' <"$settings" | paste -sd ' '))"
