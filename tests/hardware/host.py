#!/usr/bin/env python3
"""The host's end of the hardware stage: boots the QEMU guest and serves it.

The guest (guest-init.sh) asks over its ttyS1 and this side answers:
  send uart NAME | send usb NAME   the data file NAME into that port
  plug usb | unplug usb            connect or close the USB adapter's socket
and prints what the guest reports ("ok ...", "fail ...", "note ...") until
its "end". Exit status 0 when every check passed, 1 otherwise.
  host.py WORK-FOLDER KERNEL INITRAMFS
"""
import os
import select
import socket
import subprocess
import sys
import time
import tty

HANG_GUARD = 900  # seconds for the whole guest; a guard, not a timing


def connect(path):
    # QEMU makes its listening sockets soon after it starts.
    deadline = time.monotonic() + 60
    while True:
        try:
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.connect(path)
            return s
        except OSError:
            s.close()
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


def main():
    work, kernel, initramfs = sys.argv[1:4]
    data = os.path.join(work, "data")
    master, slave = os.openpty()
    tty.setraw(slave)
    os.set_blocking(master, False)
    uart_path = os.ttyname(slave)
    ctl_path = os.path.join(work, "ctl.sock")
    usb_path = os.path.join(work, "usb.sock")
    for p in (ctl_path, usb_path):
        if os.path.exists(p):
            os.unlink(p)
    qemu = subprocess.Popen([
        "qemu-system-x86_64", "-accel", "tcg", "-m", "512", "-smp", "1", "-display", "none", "-no-reboot", "-nic", "none",
        "-kernel", kernel, "-initrd", initramfs,
        "-append", "console=ttyS0 panic=-1 8250.nr_uarts=8",
        "-monitor", "none",
        "-serial", "file:" + os.path.join(work, "console.log"),
        "-chardev", "socket,id=ctl,path=%s,server=on,wait=off" % ctl_path, "-serial", "chardev:ctl",
        "-chardev", "serial,id=uart,path=%s" % uart_path, "-device", "pci-serial,chardev=uart",
        "-device", "qemu-xhci",
        "-chardev", "socket,id=usb,path=%s,server=on,wait=off" % usb_path, "-device", "usb-serial,chardev=usb",
    ], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    started = time.monotonic()
    ctl = connect(ctl_path)
    ctl.settimeout(HANG_GUARD)
    usb = None
    passed = failed = 0
    pending = b""
    ended = False
    try:
        while not ended:
            while b"\n" not in pending:
                chunk = ctl.recv(4096)
                if not chunk:
                    raise RuntimeError("the guest closed its control port")
                pending += chunk
            raw, pending = pending.split(b"\n", 1)
            line = raw.decode(errors="replace").strip("\r")
            words = line.split()
            if not words:
                continue
            answer = ""
            if words[0] == "ok":
                passed += 1
                print("ok    " + line[3:], flush=True)
                continue
            if words[0] == "fail":
                failed += 1
                print("FAIL  " + line[5:], flush=True)
                continue
            if words[0] == "note":
                print("note  " + line[5:], flush=True)
                continue
            if words[0] == "end":
                ended = True
                continue
            if words[:2] == ["send", "uart"]:
                with open(os.path.join(data, words[2]), "rb") as f:
                    payload = f.read()
                # Written as the UART takes it; a UART that stops taking
                # bytes fails the check (the guest sees them missing).
                view = memoryview(payload)
                while view and select.select([], [master], [], 60)[1]:
                    view = view[os.write(master, view):]
                if view:
                    answer = " %d bytes not taken" % len(view)
            elif words[:2] == ["send", "usb"]:
                with open(os.path.join(data, words[2]), "rb") as f:
                    usb.sendall(f.read())
            elif words == ["plug", "usb"]:
                usb = connect(usb_path)
            elif words == ["unplug", "usb"]:
                usb.close()
                usb = None
            else:
                print("note  the guest said: " + line, flush=True)
            ctl.sendall(("done" + answer + "\n").encode())
    except (OSError, RuntimeError) as e:
        failed += 1
        print("FAIL  the guest stopped answering (%s); its console: %s/console.log" % (e, work), flush=True)
    finally:
        try:
            qemu.wait(timeout=60 if ended else 1)
        except subprocess.TimeoutExpired:
            qemu.kill()
            qemu.wait()
    print("%d passed, %d failed (the guest ran %d s)" % (passed, failed, time.monotonic() - started), flush=True)
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
