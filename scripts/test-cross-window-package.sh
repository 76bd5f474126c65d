#!/usr/bin/env bash
# Checks the window's Debian package of an ARM build as a board would take
# it: labelled with its architecture, depending on the board's own packages
# of Qt and the C and C++ libraries with versions, the files of the
# machine's own window package in place, lintian finding no error or
# warning; then apt installs it with its dependencies into a scratch root of
# that architecture, every package's scripts run there, and the installed
# window starts under qemu-user: --help and --version, the one line without
# a display, and the window itself on Qt's offscreen platform.
#   scripts/test-cross-window-package.sh PACKAGE.deb DEBIAN-ARCH WORK-FOLDER
# (arm64). Prints one "ok" line per check passed, "warn" for one not tried.
#
# The scratch root: the packages' scripts (fontconfig's, GLib's,
# shared-mime-info's among them) act on / and run the board's programs, so
# they cannot run outside the root (mmdebstrap --mode=chrootless: they
# would write the machine's /etc and /usr). Here they run inside it, chroot
# in a user namespace of ids the machine does not use
# (scripts/userns-root.py), its programs started by qemu-user through a
# binfmt_misc registration that belongs to that namespace alone (Linux 6.7
# and later): nothing about the machine changes. qemu-user must be the
# static build to run inside the root: Debian's qemu-user-static, downloaded
# (not installed: installing it would register it for the whole machine)
# into build/cross-tools.
set -euo pipefail
cd "$(dirname "$0")/.."
deb="$1" arch="$2" work="$3"
case "$arch" in
  arm64)
    qemu=qemu-aarch64 machine="ARM aarch64" triplet=aarch64-linux-gnu
    magic='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
    mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff' ;;
  *) echo "no window package for $arch" >&2; exit 2 ;;
esac
fail() { echo "FAIL: $*" >&2; exit 1; }
ok() { echo "ok    $*"; }
warn() { echo "warn  $*"; }
mkdir -p "$work"
app_pid=""
trap '[ -z "$app_pid" ] || kill "$app_pid" 2>/dev/null || true' EXIT

ok "package $(basename "$deb"), $(stat -c %s "$deb") bytes"
label="$(dpkg-deb -f "$deb" Architecture)"
[ "$label" = "$arch" ] || fail "labelled $label, not $arch"
ok "labelled $arch"
# The board's names, each versioned as its own shlibs and symbols files
# say; an upper bound would mean a private symbol of the C library, which
# ties the package to one build of it.
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libudev1; do
  [[ ", $depends," =~ ", $lib (>= "[0-9][^\)]*")," ]] || fail "Depends has no versioned $lib: $depends"
done
[[ "$depends" != *":"* && "$depends" != *"-cross"* ]] || fail "Depends names the cross packages: $depends"
[[ "$depends" != *"<<"* ]] || fail "Depends ties the package to one build of a library: $depends"
ok "Depends: $depends"

unpacked="$work/unpacked"
dpkg -x "$deb" "$unpacked"
for f in bin/tessrin bin/tessrin-ports share/doc/tessrin/copyright share/doc/tessrin/README.md \
         share/doc/tessrin/changelog.Debian.gz share/icons/hicolor/scalable/apps/tessrin.svg \
         share/applications/org.tessrin.Tessrin.desktop share/man/man1/tessrin.1.gz \
         share/man/man1/tessrin-ports.1.gz; do
  [ -f "$unpacked/usr/$f" ] || fail "tessrin lacks /usr/$f"
done
for program in "$unpacked"/usr/bin/*; do
  file -L "$program" | grep -q "$machine" || fail "not an $arch program: $(file -L "$program")"
done
ok "files in place: $arch programs, man pages, menu entry, icon, copyright, changelog, README"

scripts/lintian-clean.sh "$deb"

if [ "$(id -u)" -ne 0 ]; then
  warn "the window's package not installed: a user namespace of other ids needs root"
  exit 0
fi
# shellcheck source=scripts/apt-sources.sh
. scripts/apt-sources.sh
scratch="$work/scratch"
root="$scratch/root"
mkdir -p "$scratch/binfmt"
cp "$deb" "$scratch/"
scratch_deb="$scratch/$(basename "$deb")"
# The namespace's root is the machine's 100000: it owns the scratch folder
# and nothing else.
chmod 755 "$work"
chown -R 100000:100000 "$scratch"
# A user namespace's own binfmt_misc came with Linux 6.7.
if ! scripts/userns-root.py 100000 mount -t binfmt_misc binfmt_misc "$scratch/binfmt" 2>"$work/probe.log"; then
  warn "the window's package not installed: no user namespace with a binfmt_misc of its own here" \
       "($(tail -n 1 "$work/probe.log"))"
  exit 0
fi

# Debian's own build of qemu-user, checked by apt against the archive's
# signed index as any package is.
tools="$PWD/build/cross-tools"
static="$tools/usr/bin/$qemu-static"
if [ ! -x "$static" ]; then
  mkdir -p "$tools/download"
  chown _apt "$tools/download" 2>/dev/null || true
  (cd "$tools/download" && apt-get download qemu-user-static) >"$work/download.log" 2>&1 ||
    fail "apt-get download qemu-user-static: $(tail -n 3 "$work/download.log")"
  dpkg-deb --fsys-tarfile "$tools"/download/qemu-user-static_*.deb | tar -x -C "$tools" "./usr/bin/$qemu-static"
  rm -rf "$tools/download"
fi

cat >"$scratch/install.sh" <<EOF
set -eu
mount -t binfmt_misc binfmt_misc "$scratch/binfmt"
printf '%s' ':tessrin-$arch:M::$magic:$mask:$static:F' >"$scratch/binfmt/register"
export HOME="$scratch" TMPDIR="$scratch" DEBIAN_FRONTEND=noninteractive
# A user namespace may not make device nodes nor mount /proc and /sys:
# none of these packages' scripts needs them. The essential packages stay
# in apt's cache with the others, to be counted.
mmdebstrap --mode=root --variant=essential --architectures="$arch" --skip=check/qemu --skip=chroot/mount \\
  --skip=essential/unlink \\
  --setup-hook='mkdir -p "\$1$scratch"' \\
  --setup-hook='copy-in $scratch_deb $scratch' \\
  --include="$scratch_deb" \\
  --customize-hook='du -sb "\$1"/var/cache/apt/archives | cut -f1 >$scratch/downloaded' \\
  --customize-hook='chroot "\$1" dpkg-query -W -f="\\\${Package}:\\\${Architecture} \\\${Version} \\\${Status}\\n" >$scratch/installed.list' \\
  "$suite" "$root" ${sources[*]} </dev/null
EOF
start=$SECONDS
scripts/userns-root.py 100000 sh "$scratch/install.sh" >"$work/mmdebstrap.log" 2>&1 ||
  { tail -n 30 "$work/mmdebstrap.log"; fail "the window's package did not install into a scratch root of $arch"; }
grep -q "^tessrin:$arch .* install ok installed$" "$scratch/installed.list" ||
  fail "tessrin is not installed in the scratch root: $(cat "$scratch/installed.list")"
! grep -v ' install ok installed$' "$scratch/installed.list" || fail "packages left unconfigured in the scratch root"
ok "installed with apt into a scratch root of $arch in $((SECONDS - start)) s, every package's scripts" \
   "run there: $(wc -l <"$scratch/installed.list") packages, $(($(cat "$scratch/downloaded") / 1048576)) MiB downloaded"

# The installed programs as an ordinary user (nobody), started from the
# machine by qemu-user with the scratch root as theirs. qemu-user looks up
# faccessat's path outside the root, where Qt finds no plugin folder: it
# is named.
home="$work/home"
mkdir -p "$home"
chown nobody:nogroup "$home"
run() {
  setpriv --reuid=nobody --regid=nogroup --clear-groups -- \
    env -i PATH=/usr/bin:/bin HOME="$home" "$@"
}
version="$(dpkg-deb -f "$deb" Version | cut -d- -f1)"
for program in tessrin tessrin-ports; do
  out="$(run "$qemu" -L "$root" "$root/usr/bin/$program" --version 2>&1)" || fail "$program --version: $out"
  [ "$out" = "$program $version" ] || fail "$program --version: $out"
  run "$qemu" -L "$root" "$root/usr/bin/$program" --help | grep -q "^Usage: $program " || fail "$program --help prints no usage"
done
ok "the installed tessrin and tessrin-ports answer --help and --version under $qemu: tessrin $version"
rc=0
run "$qemu" -L "$root" "$root/usr/bin/tessrin" >"$work/out" 2>"$work/err" || rc=$?
if [ "$rc" -ne 1 ] || [ -s "$work/out" ] || [ "$(wc -l <"$work/err")" -ne 1 ] ||
   ! grep -q 'needs a graphical display' "$work/err"; then
  fail "without a display: status $rc, $(cat "$work/out" "$work/err")"
fi
ok "without a display: exit 1, one line"

# The window on Qt's offscreen platform, the plugin the root's own (Qt
# names each library it loads): shown when the platform says it cannot
# raise it, which the program asks right after showing it.
plugins="/usr/lib/$triplet/qt6/plugins"
run QT_QPA_PLATFORM=offscreen QT_DEBUG_PLUGINS=1 "$qemu" -L "$root" -E "QT_PLUGIN_PATH=$plugins" \
  "$root/usr/bin/tessrin" >"$work/offscreen.out" 2>"$work/offscreen.err" &
app_pid=$!
while ! grep -q 'does not support raise' "$work/offscreen.err" && kill -0 "$app_pid" 2>/dev/null; do sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null || { tail -n 20 "$work/offscreen.err"; fail "the window ended on the offscreen platform"; }
grep -q "\"$plugins/platforms/libqoffscreen.so\" loaded library" "$work/offscreen.err" ||
  { tail -n 20 "$work/offscreen.err"; fail "the offscreen platform was not the root's"; }
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
ok "the installed window showed itself on Qt's offscreen platform under $qemu, with the root's plugin"
