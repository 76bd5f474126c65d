#!/usr/bin/env bash
# Which port and files the service template hands the recorder, for both
# forms of instance: a name in /dev (tessrin-record@ttyUSB0) and a path
# escaped by systemd-escape --path (a stable by-id name).
#   tests/recorder/service_instances.sh UNIT_FILE
# systemd fills in an instance's specifiers when it loads the unit; its
# test mode prints the command it would start (as an ordinary user: as root
# it wants to be the system's manager). That command is then run as systemd
# would (with "$$" as "$"), the recorder replaced by a stub that prints its
# arguments. Prints one line per instance; exits 77 without systemd.
set -euo pipefail
unit="$1"
manager="$(ls /lib/systemd/systemd /usr/lib/systemd/systemd 2>/dev/null | head -n 1)"
[ -n "$manager" ] || { echo "systemd is not installed"; exit 77; }
recorder="$(sed -nE "s|^ExecStart=(.*[ '])?([^ ']*/tessrin-record) .*|\2|p" "$unit")"
[ -n "$recorder" ] || { echo "FAIL: the unit starts no tessrin-record" >&2; exit 1; }

work="$(mktemp -d /tmp/tessrin-unit.XXXXXX)"
trap 'rm -rf "$work"' EXIT
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
  chmod 755 "$work"
fi
mkdir -p "$work/units" "$work/manager"
cp "$unit" "$work/units/tessrin-record@.service"
[ "$(id -u)" -ne 0 ] || chown 65534:65534 "$work/manager"
chmod 700 "$work/manager"
printf '#!/bin/sh\nprintf "%%s\\n" "$@"\n' >"$work/stub"
chmod 755 "$work/stub"

declare -A environment=(
  [TESSRIN_RECORD_OPTIONS]='--baud 9600 --split-every 1d'
  [TESSRIN_RECORD_FILE]=/var/lib/tessrin/a.bin
  [TESSRIN_RECORD_INDEX]=/var/lib/tessrin/a.idx
)
by_id=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0
for case in "ttyUSB0 /dev/ttyUSB0" "$(systemd-escape --path "$by_id") $by_id"; do
  instance="${case% *}" port="${case#* }"
  env -i PATH=/usr/bin:/bin HOME="$work/manager" XDG_RUNTIME_DIR="$work/manager" \
    SYSTEMD_UNIT_PATH="$work/units:" "${as_user[@]}" "$manager" --test --user --no-pager \
    --unit="tessrin-record@$instance.service" >"$work/manager.log" 2>&1 || true
  command_line="$(awk '/-> Unit tessrin-record@/ { unit = 1 }
                       unit && /Command Line:/ { sub(/.*Command Line: /, ""); print; exit }' "$work/manager.log")"
  [ -n "$command_line" ] || { tail -n 20 "$work/manager.log" >&2; echo "FAIL: systemd printed no command for $instance" >&2; exit 1; }
  # The line is quoted as a shell reads it. What systemd does when it
  # starts it: "$NAME" alone is the variable's words, "${NAME}" its value,
  # "$$" a "$".
  eval "set -- $command_line"
  args=()
  for arg in "$@"; do
    if [[ "$arg" =~ ^\$([A-Z_]+)$ ]]; then
      read -ra words <<<"${environment[${BASH_REMATCH[1]}]}"
      args+=("${words[@]}")
      continue
    fi
    for name in "${!environment[@]}"; do arg="${arg//"\${$name}"/${environment[$name]}}"; done
    arg="${arg//\$\$/\$}"
    args+=("${arg//"$recorder"/$work/stub}")
  done
  env_args=()
  for name in "${!environment[@]}"; do env_args+=("$name=${environment[$name]}"); done
  got="$(env -i "${env_args[@]}" "${args[@]}" | paste -sd ' ')"
  expected="--reconnect --append --mkdir --timestamps /var/lib/tessrin/a.idx --baud 9600 --split-every 1d"
  expected+=" $port /var/lib/tessrin/a.bin"
  [ "$got" = "$expected" ] || { echo "FAIL: tessrin-record@$instance starts: $got" >&2; exit 1; }
  echo "tessrin-record@$instance records $port"
done
