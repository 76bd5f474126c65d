#!/usr/bin/env python3
"""Runs a command as root of a user namespace of its own, with a mount
namespace of its own: the namespace's users and groups 0 to 65535 are the
machine's FIRST to FIRST+65535, none of them the machine's own, so the
command owns only what those ids own (a scratch folder chowned to FIRST)
and reaches nothing of the machine's beyond what anybody may read. Inside,
it may chroot, give files to any user, and mount what a user namespace may
(binfmt_misc of its own among them). Needs the machine's root to map the
ids; prints nothing of its own and exits with the command's status.
  scripts/userns-root.py FIRST COMMAND [ARGUMENT...]
"""
import ctypes
import os
import sys

CLONE_NEWUSER = 0x10000000
CLONE_NEWNS = 0x00020000
COUNT = 65536


def main():
    first = int(sys.argv[1])
    command = sys.argv[2:]
    libc = ctypes.CDLL(None, use_errno=True)
    mapped_r, mapped_w = os.pipe()
    ready_r, ready_w = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(mapped_w)
        os.close(ready_r)
        if libc.unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0:
            err = ctypes.get_errno()
            sys.stderr.write(f"unshare: {os.strerror(err)}\n")
            os._exit(1)
        os.write(ready_w, b"u")
        os.close(ready_w)
        # Nothing runs before the ids are mapped: then the machine's root
        # becomes the namespace's, which is the machine's FIRST.
        if os.read(mapped_r, 1) != b"m":
            os._exit(1)
        os.setgroups([0])
        os.setresgid(0, 0, 0)
        os.setresuid(0, 0, 0)
        os.execvp(command[0], command)
    os.close(mapped_r)
    os.close(ready_w)
    if os.read(ready_r, 1) != b"u":
        os.waitpid(pid, 0)
        return 1
    for name in ("uid_map", "gid_map"):
        with open(f"/proc/{pid}/{name}", "w") as f:
            f.write(f"0 {first} {COUNT}\n")
    os.write(mapped_w, b"m")
    os.close(mapped_w)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main())
