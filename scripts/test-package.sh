#!/usr/bin/env bash
# Builds the two Debian packages from a release build and checks them as a
# packager and a user would: lintian (pedantic) finds nothing to warn of,
# the programs carry the build's hardening, every program has its man page,
# the recorder package needs nothing of Qt (installed alone into a scratch
# root of Debian's essential packages) and its service is confined and
# records the port its instance names. Then, unpacked into a scratch root:
# the menu entry and its icon, the metainfo, the answers without a display,
# and the installed program itself in a virtual display (Xvfb): as an
# ordinary user it opens its window with its icon, its file dialog speaks
# German under a German locale, and closing it writes
# ~/.config/tessrin/Tessrin.ini.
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

# --- the packages --------------------------------------------------------
start=$SECONDS
rm -f "$build"/tessrin*.deb
(cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack -G DEB"; }
window_deb="$(ls "$build"/tessrin_*.deb)"
record_deb="$(ls "$build"/tessrin-record_*.deb)"
ok "packages $(basename "$window_deb") ($(stat -c %s "$window_deb") bytes) and" \
   "$(basename "$record_deb") ($(stat -c %s "$record_deb") bytes), made in $((SECONDS - start)) s"

arch="$(dpkg --print-architecture)"
for deb in "$window_deb" "$record_deb"; do
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$deb: architecture $(dpkg-deb -f "$deb" Architecture)"
  [ "$(dpkg-deb -f "$deb" Section)" = electronics ] || fail "$deb: section"
  [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "$deb: no maintainer"
done
depends="$(dpkg-deb -f "$window_deb" Depends)"
for lib in libqt6widgets6 libc6; do
  [[ "$depends" == *"$lib"* ]] || fail "tessrin's Depends lacks $lib: $depends"
done
record_depends="$(dpkg-deb -f "$record_deb" Depends)"
for lib in libc6 libudev1; do
  [[ "$record_depends" == *"$lib"* ]] || fail "tessrin-record's Depends lacks $lib: $record_depends"
done
[[ "$record_depends" != *qt* ]] || fail "tessrin-record depends on Qt: $record_depends"
ok "control: tessrin Depends: $depends"
ok "control: tessrin-record Depends: $record_depends"

scripts/lintian-clean.sh "$window_deb" "$record_deb"

root="$work/root"
window_root="$work/window"
record_root="$work/record"
dpkg -x "$window_deb" "$window_root"
dpkg -x "$record_deb" "$record_root"
dpkg -x "$window_deb" "$root"
dpkg -x "$record_deb" "$root"
usr="$root/usr"

# Control-flow protection is left out: Debian's own start files carry no
# mark of it, so no program on Debian 12 is linked with it.
programs=("$window_root"/usr/bin/* "$record_root"/usr/bin/*)
hardening-check --nocfprotection --quiet "${programs[@]}" >"$work/hardening.log" 2>&1 ||
  { hardening-check --nocfprotection "${programs[@]}"; fail "hardening-check"; }
ok "hardening-check: PIE, stack protector, fortified calls, read-only relocations and" \
   "immediate binding in $(printf '%s ' "${programs[@]##*/}")"

for package_root in "$window_root" "$record_root"; do
  for program in "$package_root"/usr/bin/*; do
    page="$package_root/usr/share/man/man1/$(basename "$program").1.gz"
    [ -f "$page" ] || fail "no man page for $(basename "$program") in its package"
    man -l "$page" >/dev/null 2>"$work/man.err" && [ ! -s "$work/man.err" ] ||
      fail "man $(basename "$program"): $(cat "$work/man.err")"
  done
done
ok "a gzipped man page for every program, in the program's package"

for f in bin/tessrin bin/tessrin-ports share/doc/tessrin/copyright share/doc/tessrin/README.md \
         share/doc/tessrin/changelog.Debian.gz share/icons/hicolor/scalable/apps/tessrin.svg \
         share/applications/org.tessrin.Tessrin.desktop; do
  [ -f "$window_root/usr/$f" ] || fail "tessrin lacks /usr/$f"
done
for f in bin/tessrin-record lib/systemd/system/tessrin-record@.service share/doc/tessrin-record/copyright \
         share/doc/tessrin-record/changelog.Debian.gz share/doc/tessrin-record/examples/record-ttyUSB0.conf.example; do
  [ -f "$record_root/usr/$f" ] || fail "tessrin-record lacks /usr/$f"
done
for size in 16 32 48 64 128 256; do
  png="$usr/share/icons/hicolor/${size}x${size}/apps/tessrin.png"
  file "$png" | grep -q "PNG image data, $size x $size" || fail "icon $png"
done
ok "files in place: programs, icons 16 to 256 and scalable, copyright, changelog, README"

desktop="$(ls "$usr"/share/applications/*.desktop)"
desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
grep -qx 'Exec=tessrin' "$desktop" || fail "Exec is not tessrin"
grep -qx 'Icon=tessrin' "$desktop" || fail "Icon is not tessrin"
appstreamcli validate --no-net "$usr"/share/metainfo/*.metainfo.xml >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log"; fail "appstreamcli validate"; }
ok "menu entry $(basename "$desktop") and metainfo validate"

# --- the recorder's service ----------------------------------------------
unit="$record_root/usr/lib/systemd/system/tessrin-record@.service"
systemd-analyze security --offline=true --no-pager "$unit" >"$work/security.log" 2>&1 || true
exposure="$(sed -nE 's/.*Overall exposure level for [^:]*: ([0-9.]+).*/\1/p' "$work/security.log")"
[ -n "$exposure" ] || { cat "$work/security.log"; fail "systemd-analyze security gave no figure"; }
awk -v e="$exposure" 'BEGIN { exit !(e <= 3.0) }' || { cat "$work/security.log"; fail "exposure $exposure, above 3"; }
for setting in 'DeviceAllow=char-ttyUSB rw' SupplementaryGroups=dialout PrivateNetwork=yes \
               SystemCallFilter=@system-service ProtectKernelModules=yes ProtectControlGroups=yes \
               PrivateTmp=yes ProtectSystem=strict StateDirectory=tessrin; do
  grep -qx "$setting" "$unit" || fail "the unit lacks $setting"
done
ok "the service's exposure by systemd-analyze security --offline: $exposure (at most 3)," \
   "with its port, group, system-call filter and state folder"

# Both forms of instance start the recorder on the port they name.
tests/recorder/service_instances.sh "$unit" >"$work/instances.log" 2>&1 ||
  { cat "$work/instances.log"; fail "the service's instances"; }
while read -r line; do ok "$line"; done <"$work/instances.log"

# --- the recorder package alone, on a machine without Qt -----------------
# A scratch root of Debian's essential packages, from the machine's own
# package sources; apt adds the recorder and what it depends on. The
# package is copied in at its own path, where both apt outside and dpkg
# inside the root find it.
# shellcheck source=scripts/apt-sources.sh
. scripts/apt-sources.sh
record_deb_path="$(realpath "$record_deb")"
start=$SECONDS
rc=0
mmdebstrap --variant=essential --quiet \
  --setup-hook="mkdir -p \"\$1$(dirname "$record_deb_path")\"" \
  --setup-hook="copy-in $record_deb_path $(dirname "$record_deb_path")" \
  --essential-hook="chroot \"\$1\" dpkg-query -W -f='\${Package}\n' >$work/essential.list" \
  --include="$record_deb_path" \
  --customize-hook="chroot \"\$1\" dpkg-query -W -f='\${Package}\n' >$work/installed.list" \
  --customize-hook="chroot \"\$1\" tessrin-record --version >$work/version.out" \
  --customize-hook="chroot \"\$1\" tessrin-record --help >/dev/null" \
  "$suite" "$work/scratch" "${sources[@]}" </dev/null >"$work/mmdebstrap.log" 2>&1 || rc=$?
[ "$rc" -eq 0 ] || { tail -n 30 "$work/mmdebstrap.log"; fail "the recorder package did not install into a scratch root"; }
added="$(comm -13 <(sort "$work/essential.list") <(sort "$work/installed.list") | paste -sd ' ')"
! grep -qi 'qt' "$work/installed.list" || fail "Qt in the scratch root: $(grep -i qt "$work/installed.list" | paste -sd ' ')"
[ "$(cat "$work/version.out")" = "tessrin-record $(dpkg-deb -f "$record_deb" Version | cut -d- -f1)" ] ||
  fail "tessrin-record --version in the scratch root: $(cat "$work/version.out")"
ok "tessrin-record alone into a scratch root of $(wc -l <"$work/essential.list") essential packages" \
   "in $((SECONDS - start)) s: apt added $added; nothing of Qt; it runs there"
rm -rf "$work/scratch"

# --- without a display ---------------------------------------------------
for program in tessrin tessrin-ports; do
  for option in --help --version; do
    rc=0
    env -i PATH=/usr/bin:/bin HOME="$work" "$usr/bin/$program" "$option" >"$work/out" 2>"$work/err" || rc=$?
    [ "$rc" -eq 0 ] && [ -s "$work/out" ] && [ ! -s "$work/err" ] ||
      fail "$program $option without a display: status $rc, $(cat "$work/out" "$work/err")"
  done
  grep -q "^Usage: $program " <(env -i "$usr/bin/$program" --help) || fail "$program --help prints no usage"
done
ok "tessrin and tessrin-ports answer --help and --version without a display: $("$usr/bin/tessrin" --version)"
rc=0
env -i PATH=/usr/bin:/bin HOME="$work" "$usr/bin/tessrin" >"$work/out" 2>"$work/err" || rc=$?
[ "$rc" -eq 1 ] || fail "without a display the exit status is $rc, not 1"
[ ! -s "$work/out" ] && [ "$(wc -l <"$work/err")" -eq 1 ] || fail "without a display: $(cat "$work/out" "$work/err")"
grep -q 'needs a graphical display' "$work/err" || fail "without a display: $(cat "$work/err")"
grep -q 'tessrin-record' "$work/err" && ! grep -q 'scripts/' "$work/err" ||
  fail "without a display, the installed program speaks of the source tree: $(cat "$work/err")"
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

# Other programs on the machine may add or take ports in /dev meanwhile:
# the window's first port is the list's first as it starts or as it ends.
first_before="$("$usr/bin/tessrin-ports" | head -n 1)"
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
first_after="$("$usr/bin/tessrin-ports" | head -n 1)"
written="$(cat "$settings")"
matched=""
for first_port in "$first_before" "$first_after"; do
  expected="$(printf '[General]\r\nPort=%s\r\nBaudrate=19200\r\nFilename=\r\n' "$first_port")"
  [ "$written" != "$expected" ] || matched=yes
done
[ -n "$matched" ] || fail "the settings: $(cat -A "$settings")"
[ ! -e "$usr/bin/Tessrin.ini" ] || fail "settings written beside the installed program"
ok "closing the window wrote ~/.config/tessrin/Tessrin.ini ($(tr -d '\r' <"$settings" | paste -sd ' '))"
