#!/usr/bin/env bash
# Real kernel serial drivers under the recorder: a QEMU guest (software
# emulation) boots Debian's own kernel with a small initramfs of busybox,
# the release build's tessrin-record and its libraries, and checks the
# recorder on the 8250/16550 driver (a PCI UART) and on ftdi_sio (QEMU's USB
# serial adapter): byte-exact recordings, an unplugging with and without
# --reconnect on both, --list, and line settings reaching the UART
# (tests/hardware/guest-init.sh, tests/hardware/host.py).
#   scripts/test-hardware.sh [build folder, default build/release]
# The kernel package is downloaded with apt-get (checked against the
# archive's signed index) and unpacked into build/hardware, never
# installed; a second run uses it again. Exits 77 where QEMU or the kernel
# package cannot be had.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
dir="$PWD/build/hardware"
record="$build/recorder/tessrin-record"
[ -x "$record" ] || { echo "no release build in $build: run scripts/build.sh release" >&2; exit 1; }
unavailable() { echo "$*"; exit 77; }
command -v qemu-system-x86_64 >/dev/null || unavailable "no qemu-system-x86_64 on this machine"
[ -x /bin/busybox ] && file -L /bin/busybox | grep -q "statically linked" ||
  unavailable "no static busybox (busybox-static) on this machine"

# --- the kernel: Debian's package for amd64, unpacked ----------------------
mkdir -p "$dir/kernel"
image="$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9].*-amd64\)$/\1/p' | head -n 1)"
[ -n "$image" ] || unavailable "apt knows no linux-image-amd64 (run apt-get update)"
# Kept of it: the kernel and the six modules the guest loads.
kdir="$dir/kernel/$image"
drivers="usb/common/usb-common usb/core/usbcore usb/host/xhci-hcd usb/host/xhci-pci usb/serial/usbserial usb/serial/ftdi_sio"
if [ ! -f "$kdir/vmlinuz" ]; then
  rm -rf "$kdir"
  unpack="$(mktemp -d "$dir/kernel/unpack.XXXXXX")"
  (cd "$unpack" && apt-get download -q "$image" >/dev/null 2>&1) || { rm -rf "$unpack"; unavailable "apt-get download $image failed"; }
  dpkg-deb -x "$unpack/$image"_*.deb "$unpack/root"
  mkdir -p "$kdir.new/modules"
  cp "$unpack"/root/boot/vmlinuz-* "$kdir.new/vmlinuz"
  for m in $drivers; do cp "$unpack"/root/lib/modules/*/kernel/drivers/$m.ko "$kdir.new/modules/"; done
  rm -rf "$unpack"
  mv "$kdir.new" "$kdir"
fi

# --- the initramfs ---------------------------------------------------------
work="$dir/run"
rm -rf "$work"
mkdir -p "$work/root"/{bin,modules,data,proc,sys,dev,tmp}
root="$work/root"
cp /bin/busybox "$root/bin/busybox"
cp tests/hardware/guest-init.sh "$root/init"
chmod 755 "$root/init"
cp "$kdir"/modules/*.ko "$root/modules/"
# The programs with the libraries they load, where the loader finds them.
for program in "$record" "$build/tools/tessrin-ports"; do
  cp "$program" "$root/bin/"
  for lib in $(ldd "$program" | grep -o '/[^ ]*'); do
    mkdir -p "$root$(dirname "$lib")"
    cp -L "$lib" "$root$lib"
  done
done
# What the host sends; the guest compares its recordings with the same.
head -c 65536 /dev/urandom >"$root/data/a"
head -c 16384 /dev/urandom >"$root/data/b"
head -c 16384 /dev/urandom >"$root/data/c"
cp -r "$root/data" "$work/data"
(cd "$root" && find . | busybox cpio -o -H newc 2>/dev/null | gzip -1) >"$work/initramfs.gz"

echo "note  line errors not checked: QEMU's 16550 and its USB serial adapter pass every byte whatever the line settings, so the UART's line control register is read back instead"
python3 tests/hardware/host.py "$work" "$kdir/vmlinuz" "$work/initramfs.gz"
