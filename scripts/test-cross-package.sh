#!/usr/bin/env bash
# Builds the Debian package of an ARM build with cpack and checks it as a
# board would take it: labelled with its architecture, depending on the
# board's own packages (libc6, libstdc++6, libgcc-s1, with versions),
# lintian finding no error or warning, and apt of that architecture
# installing it with its dependencies into a scratch root (mmdebstrap,
# Debian's archive as the machine's package sources name it). The installed
# recorder then runs there under qemu-user: its version, its port list, and
# a recording of a virtual port (socat) that must hold exactly the bytes
# sent. A build with the window makes the window's package as well, checked
# by scripts/test-cross-window-package.sh.
#   scripts/test-cross-package.sh BUILD-FOLDER DEBIAN-ARCH
# (arm64 or armhf). Prints one "ok" line per check passed.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$1" arch="$2"
case "$arch" in
  arm64) qemu=qemu-aarch64 machine="ARM aarch64" ;;
  armhf) qemu=qemu-arm machine="ARM, EABI5" ;;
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

rm -f "$build"/tessrin_*.deb "$build"/tessrin-record_*.deb
(cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack -G DEB"; }
deb="$(ls "$build"/tessrin-record_*.deb)"
ok "package $(basename "$deb"), $(stat -c %s "$deb") bytes"
label="$(dpkg-deb -f "$deb" Architecture)"
[ "$label" = "$arch" ] || fail "labelled $label, not $arch"
ok "labelled $arch"
# The names a board has, each with the least version it needs; not the
# cross packages' (libc6:arm64, libgcc-s1-arm64-cross).
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libc6 libgcc-s1 libstdc++6; do
  [[ ", $depends," =~ ", $lib (>= "[0-9][^\)]*")," ]] || fail "Depends has no versioned $lib: $depends"
done
[[ "$depends" != *":"* && "$depends" != *"-cross"* ]] || fail "Depends names the cross packages: $depends"
# An upper bound comes of a private symbol of the C library: it would tie
# the package to one build of it.
[[ "$depends" != *"<<"* ]] || fail "Depends ties the package to one build of a library: $depends"
ok "Depends: $depends"

scripts/lintian-clean.sh "$deb"

# The scratch root: apt and dpkg of the machine install for the foreign
# architecture into it, running the packages' scripts outside it (no
# emulation of the board is registered with the kernel). dpkg warns that
# such scripts could reach the machine as root: they run as nobody, who
# owns only the scratch folder. The package is copied in at its own path,
# where apt finds it.
# shellcheck source=scripts/apt-sources.sh
. scripts/apt-sources.sh
scratch="$work/scratch"
mkdir -p "$scratch"
cp "$deb" "$scratch/"
scratch_deb="$scratch/$(basename "$deb")"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chmod 755 "$work"
  chown -R nobody:nogroup "$scratch"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
root="$scratch/root"
start=$SECONDS
rc=0
# The C library's scripts ask debconf, which reads its settings in the root.
"${as_user[@]}" env HOME="$scratch" TMPDIR="$scratch" DEBIAN_FRONTEND=noninteractive \
  mmdebstrap --mode=chrootless --variant=custom --architectures="$arch" --skip=check/qemu --quiet \
  --setup-hook='mkdir -p "$1/etc" "$1/var/cache/debconf" && cp /etc/debconf.conf "$1/etc/"' \
  --setup-hook="mkdir -p \"\$1$scratch\"" \
  --setup-hook="copy-in $scratch_deb $scratch" \
  --include="$scratch_deb" \
  --customize-hook="dpkg-query --admindir=\"\$1/var/lib/dpkg\" -W -f='\${Package}:\${Architecture} \${Version} \${Status}\n' >$scratch/installed.list" \
  "$suite" "$root" "${sources[@]}" </dev/null >"$work/mmdebstrap.log" 2>&1 || rc=$?
[ "$rc" -eq 0 ] || { tail -n 30 "$work/mmdebstrap.log"; fail "the package did not install into a scratch root of $arch"; }
grep -q "^tessrin-record:$arch .* install ok installed$" "$scratch/installed.list" ||
  fail "tessrin-record is not installed in the scratch root: $(cat "$scratch/installed.list")"
! grep -v ' install ok installed$' "$scratch/installed.list" ||
  fail "packages left unconfigured in the scratch root"
ok "installed with apt into a scratch root of $arch in $((SECONDS - start)) s, with" \
   "$(grep -v '^tessrin-record:' "$scratch/installed.list" | cut -d' ' -f1,2 | paste -sd ',' | sed 's/,/, /g')"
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
record_port() {
  port="ttyTessrinCross$$"
  head -c 262144 /dev/urandom >"$work/sent"
  socat "pty,raw,echo=0,link=/dev/$port" "pty,raw,echo=0,link=$work/far" 2>"$work/socat.log" &
  socat_pid=$!
  for _ in $(seq 200); do [ -e "/dev/$port" ] && [ -e "$work/far" ] && break; sleep 0.05; done
  [ -e "/dev/$port" ] || fail "socat made no port"
  : >"$work/record.log"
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
}
if [ -w /dev ]; then
  record_port
else
  warn "no recording tried: a virtual port in /dev needs root"
fi

# --- the window's package (a build with the window) -------------------------
window_deb="$(ls "$build"/tessrin_*.deb 2>/dev/null || true)"
[ -n "$window_deb" ] || exit 0
scripts/test-cross-window-package.sh "$window_deb" "$arch" "$work/window"
