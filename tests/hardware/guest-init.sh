#!/bin/busybox sh
# The QEMU guest's /init (scripts/test-hardware.sh): real kernel drivers
# under the recorder. The PCI 16550 UART (8250 driver) and QEMU's USB serial
# adapter (ftdi_sio) carry bytes the host sends; an unbinding of the UART's
# PCI device from its driver and the host closing the adapter's socket are
# real removals of the port. The guest leads: it asks the host over ttyS1
# ("send uart a", "unplug usb", ...) and waits for "done", and reports
# "ok NAME" or "fail NAME: why" for every check, then "end".
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t tmpfs tmp /tmp
for m in usb-common usbcore xhci-hcd xhci-pci usbserial ftdi_sio; do
  insmod "/modules/$m.ko" || echo "insmod $m failed"
done

ctl=/dev/ttyS1
stty -F "$ctl" raw -echo 115200
exec 3<>"$ctl"
# To the host, and onto the console for whoever reads its log.
say() {
  echo "$*" >&3
  echo "guest: $*" >/dev/console
}
# Asks the host for something and waits for its "done"; the rest of its
# answer is in $answer.
ask() {
  say "$*"
  IFS= read -r answer <&3
  answer="${answer#done}"
  answer="${answer# }"
  echo "guest: host answered: done $answer" >/dev/console
}
pass() { say "ok $*"; }
fail() {
  say "fail $(echo "$*" | tr '\n' ' ')"
  dmesg | tail -n 20 >/dev/console
}

# Whether process $1 has ended (a zombie until waited for).
gone() { [ ! -e "/proc/$1" ] || grep -q '^[0-9]* ([^)]*) Z' "/proc/$1/stat"; }
# Waits while the condition (the arguments after $1) fails and process $1
# runs, for a minute at most (a hang guard: then the check fails and says
# what the ports counted).
until_or_gone() {
  p="$1" tries=600
  shift
  while ! "$@"; do
    gone "$p" && { "$@"; return; }
    tries=$((tries - 1))
    if [ "$tries" -le 0 ]; then
      echo "gave up waiting for: $*" >/dev/console
      cat /proc/tty/driver/serial /proc/tty/driver/usbserial >/dev/console 2>&1
      return 1
    fi
    usleep 100000
  done
}
says() { grep -q "$2" "$1"; }
size_is() { [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -ge "$2" ]; }

# The UART under test is the one on the PCI bus.
uart=""
for d in /sys/class/tty/ttyS*; do
  case "$(readlink -f "$d/device")" in
    */pci*) uart="$(basename "$d")" ;;
  esac
done
uart_pci="$(basename "$(readlink -f "/sys/class/tty/$uart/device")")"
[ -n "$uart" ] || fail "uart: no PCI 16550 found"
unplug_uart() { echo "$uart_pci" >/sys/bus/pci/drivers/serial/unbind; }
plug_uart() {
  echo "$uart_pci" >/sys/bus/pci/drivers/serial/bind
  while [ ! -e "/dev/$uart" ]; do usleep 20000; done
}
plug_usb() {
  ask plug usb
  while [ ! -e /dev/ttyUSB0 ]; do usleep 20000; done
}
unplug_usb() { ask unplug usb; }

# One recorder in the background: $1 a name for its files, then its
# arguments. Sets $pid and $err. (A background job of a script ignores
# SIGINT, and so does the recorder then: it is stopped with SIGTERM.) A
# recorder that ended, or hangs, before it said "recording" leaves its
# status in $err, for the check's failure to show.
record() {
  name="$1"
  shift
  err="/tmp/$name.err"
  # Emptied here, not by the background job's redirection, which may come
  # after the first look: a name used again would show the last recorder's
  # "recording".
  : >"$err"
  tessrin-record "$@" 2>"$err" &
  pid=$!
  until_or_gone "$pid" says "$err" "recording" && return
  if gone "$pid"; then
    wait "$pid"
    echo "(tessrin-record ended with status $? before it said \"recording\")" >>"$err"
  else
    # Stopped, so the next check finds the port free.
    echo "(tessrin-record runs but said nothing: $(cat "/proc/$pid/stat"))" >>"$err"
    kill -TERM "$pid"
    wait "$pid"
  fi
  return 1
}

# side: uart or usb; port: its name in /dev.
exact() {
  side="$1" port="$2" check="$side: 64 KiB recorded byte for byte"
  record "$side-exact" --bytes 65536 "$port" "/tmp/$side-exact.bin"
  says "$err" recording || { fail "$check: $(cat "$err")"; return; }
  ask send "$side" a
  wait "$pid"; status=$?
  if [ "$status" = 0 ] && cmp -s /data/a "/tmp/$side-exact.bin"; then pass "$check"
  else fail "$check: status $status, $(stat -c %s "/tmp/$side-exact.bin") bytes; $(cat "$err")"; fi
}

reconnect() {
  side="$1" port="$2" check="$side: unplugged and plugged in again with --reconnect, the file is what was sent"
  record "$side-again" --reconnect "$port" "/tmp/$side-again.bin"
  says "$err" recording || { fail "$check: $(cat "$err")"; return; }
  ask send "$side" b
  until_or_gone "$pid" size_is "/tmp/$side-again.bin" 16384
  "unplug_$side"
  until_or_gone "$pid" says "$err" "unplugged"
  "plug_$side"
  until_or_gone "$pid" says "$err" "reconnected"
  ask send "$side" c
  until_or_gone "$pid" size_is "/tmp/$side-again.bin" 32768
  kill -TERM "$pid"
  wait "$pid"; status=$?
  cat /data/b /data/c >"/tmp/$side-sent.bin"
  if [ "$status" = 0 ] && cmp -s "/tmp/$side-sent.bin" "/tmp/$side-again.bin"; then pass "$check"
  else fail "$check: status $status, $(stat -c %s "/tmp/$side-again.bin") bytes; $(cat "$err")"; fi
}

lost() {
  side="$1" port="$2" check="$side: unplugged without --reconnect: status 1 and the message"
  record "$side-lost" "$port" "/tmp/$side-lost.bin"
  says "$err" recording || { fail "$check: $(cat "$err")"; return; }
  ask send "$side" b
  until_or_gone "$pid" size_is "/tmp/$side-lost.bin" 16384
  "unplug_$side"
  wait "$pid"; status=$?
  "plug_$side"
  if [ "$status" = 1 ] && grep -qx "tessrin-record: $port: the device has been disconnected; the recording has ended after 16384 bytes" "$err" &&
     cmp -s /data/b "/tmp/$side-lost.bin"; then pass "$check"
  else fail "$check: status $status; $(cat "$err")"; fi
}

# The line settings as the driver wrote them into the UART: its line
# control register (data bits - 5, 2 stop bits, parity on, even, stuck),
# read from the I/O port it sits at. Without parity the even and stuck bits
# mean nothing (the driver leaves "even" set).
lcr() {
  base="$(cat "/sys/class/tty/$uart/port")"
  dd if=/dev/port bs=1 skip=$((base + 3)) count=1 2>/dev/null | od -An -tx1 | tr -d ' \n'
}
settings() {
  for case in "7 even 2 1e" "8 odd 1 0b" "6 none 1 01" "5 even 1.5 1c" "8 mark 1 2b" "8 space 2 3f"; do
    set -- $case
    data="$1" parity="$2" stop="$3" want="$4"
    check="uart: --data $data --parity $parity --stop $stop reaches the UART (line control $want)"
    record "uart-line" --data "$data" --parity "$parity" --stop "$stop" "$uart" /tmp/uart-line.bin
    if says "$err" recording; then
      got="$(lcr)"
      [ "$parity" != none ] || got="$(printf %02x $((0x$got & 0x0f)))"
      kill -TERM "$pid"
      wait "$pid"
      rm -f /tmp/uart-line.bin
      if [ "$got" = "$want" ]; then pass "$check"; else fail "$check: the UART has $got"; fi
    else
      fail "$check: $(cat "$err")"
    fi
  done
}

listed() {
  tessrin-record --list >/tmp/list 2>&1
  if grep -q "^ttyUSB0 " /tmp/list && grep -q "usb      0403:6001  QEMU  QEMU USB SERIAL" /tmp/list; then
    pass "usb: --list names ttyUSB0 with 0403:6001, QEMU, QEMU USB SERIAL"
  else
    fail "usb: --list: $(cat /tmp/list)"
  fi
  if grep -q "^$uart " /tmp/list; then pass "uart: --list names $uart"; else fail "uart: --list: $(cat /tmp/list)"; fi
}

if [ -n "$uart" ]; then
  say "note uart $uart on PCI $uart_pci"
  exact uart "$uart"
  settings
  reconnect uart "$uart"
  lost uart "$uart"
fi
plug_usb
listed
exact usb ttyUSB0
reconnect usb ttyUSB0
lost usb ttyUSB0
say end
sync
poweroff -f
