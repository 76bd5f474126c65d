#!/usr/bin/env bash
# Builds the Debian package of an ARM build with cpack, unpacks it into a
# scratch root that holds that architecture's C and C++ libraries (from
# Debian's cross packages) and runs the installed recorder there under
# qemu-user: its version, its port list, and a recording of a virtual port
# (socat) that must hold exactly the bytes sent.
#   scripts/test-cross-package.sh BUILD-FOLDER DEBIAN-ARCH
# (arm64 or armhf). Prints one "ok" line per check passed, "warn" for what
# the packaging gets wrong in a cross build today.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$1" arch="$2"
case "$arch" in
  arm64) triplet=aarch64-linux-gnu qemu=qemu-aarch64 machine="ARM aarch64" ;;
  armhf) triplet=arm-linux-gnueabihf qemu=qemu-arm machine="ARM, EABI5" ;;
  *) echo "unknown architecture: $arch" >&2; exit 2 ;;
esac
[ -x "$build/recorder/tessrin-record" ] || { echo "no build in $build: run scripts/build.sh $arch" >&2; exit 1; }

work="$(mktemp -d /tmp/tessrin-cross-package.XXXXXX)"
socat_pid="" recorder_pid=""
cleanup() {
  [ -z "$recorder_pid" ] || kill "$recorder_pid" 2>/dev/null || true
  [ -z "$socat_pid" ] || kill "$socat_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
ok() { echo "ok    $*"; }
warn() { echo "warn  $*"; }

# dpkg-shlibdeps finds the cross libraries only when told the host
# architecture and their folder.
rm -f "$build"/tessrin_*.deb
(cd "$build" && DEB_HOST_ARCH="$arch" cpack -G DEB -D CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS="/usr/$triplet/lib") \
  >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack -G DEB"; }
deb="$(ls "$build"/tessrin*.deb | head -n 1)"
ok "package $(basename "$deb"), $(stat -c %s "$deb") bytes"
label="$(dpkg-deb -f "$deb" Architecture)"
if [ "$label" = "$arch" ]; then ok "labelled $arch"; else warn "labelled $label, not $arch"; fi
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libc6 libstdc++6; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
# The cross packages' own names (libc6:arm64, libgcc-s1-arm64-cross) are
# not what a board has installed.
if [[ "$depends" == *":$arch"* || "$depends" == *"-cross"* ]]; then
  warn "Depends names the cross packages: $depends"
else
  ok "Depends: $depends"
fi

# The scratch root: the architecture's libraries where its loader looks,
# then the package.
root="$work/root"
mkdir -p "$root"
cp -a "/usr/$triplet/lib" "$root/lib"
dpkg -x "$deb" "$root"
record="$root/usr/bin/tessrin-record"
file -L "$record" | grep -q "$machine" || fail "not an $arch program: $(file -L "$record")"
run() { "$qemu" -L "$root" "$@"; }
version="$(run "$record" --version)" || fail "tessrin-record --version"
ok "installed tessrin-record runs under $qemu: $version"
run "$record" --list >"$work/list" 2>&1 || fail "tessrin-record --list: $(cat "$work/list")"
ok "tessrin-record --list answers"
# tessrin-ports belongs to the window's package, which a build without the
# window does not make; the recorder's package must not carry it.
[ ! -e "$root/usr/bin/tessrin-ports" ] || fail "tessrin-ports in the recorder's package"

# A recording through a virtual port in /dev (the recorder takes ports
# there only), fed from its far end; placing it there needs root.
if [ ! -w /dev ]; then
  warn "no recording tried: a virtual port in /dev needs root"
  exit 0
fi
port="ttyTessrinCross$$"
head -c 262144 /dev/urandom >"$work/sent"
socat "pty,raw,echo=0,link=/dev/$port" "pty,raw,echo=0,link=$work/far" 2>"$work/socat.log" &
socat_pid=$!
for _ in $(seq 200); do [ -e "/dev/$port" ] && [ -e "$work/far" ] && break; sleep 0.05; done
[ -e "/dev/$port" ] || fail "socat made no port"
run "$record" --bytes 262144 "$port" "$work/got" 2>"$work/record.log" &
recorder_pid=$!
while ! grep -q "recording" "$work/record.log" && kill -0 "$recorder_pid" 2>/dev/null; do sleep 0.05; done
grep -q "recording" "$work/record.log" || fail "the recorder did not start: $(cat "$work/record.log")"
cat "$work/sent" >"$work/far"
status=0
wait "$recorder_pid" || status=$?
recorder_pid=""
[ "$status" -eq 0 ] || fail "the recorder ended with status $status: $(cat "$work/record.log")"
cmp -s "$work/sent" "$work/got" || fail "the recording differs from what was sent"
ok "the installed recorder recorded 256 KiB from /dev/$port, byte for byte"
