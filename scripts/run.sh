#!/usr/bin/env bash
# Sets up, builds and starts Tessrin, saying what it does at each step.
# With a display and a serial port: opens the window. With a display but no
# serial port other than the machine's built-in UARTs (ttyS0 and friends,
# often the kernel's console): the demo, a virtual port sending test data,
# in the window, listed beside the built-in ports and preselected. Without a
# display: the same demo in a virtual display, recorded by itself.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
step() { echo "==> $*"; }

step "Checking the Debian packages that building and running need (scripts/setup.sh run)"
scripts/setup.sh run

# The tests are configured too when their library is there (scripts/test.sh
# installs it), so this build tree serves both; only the programs are built.
tests=OFF
if dpkg-query -W -f='${Status}' libgtest-dev 2>/dev/null | grep -q "install ok installed"; then tests=ON; fi
mkdir -p "$build"
step "Configuring the release build in $build"
if ! cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSRIN_BUILD_TESTS=$tests \
     >"$build/configure.log" 2>&1; then
  cat "$build/configure.log"
  echo "scripts/run.sh: configuring failed, see the messages above ($build/configure.log)" >&2
  exit 1
fi

# Ninja's "[done/total]" lines become one progress line (on a terminal it
# is rewritten in place, elsewhere a line at every quarter).
progress() {
  local line shown=-1 done total percent
  while IFS= read -r line; do
    if [[ "$line" =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
      done=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
      [ "$done" -gt 0 ] || continue
      percent=$((100 * done / total))
      if [ -t 1 ]; then
        printf '\r    %3d%%  %d of %d steps' "$percent" "$done" "$total"
        shown=0
      elif [ $((percent / 25)) -gt "$shown" ]; then
        shown=$((percent / 25))
        printf '    %3d%%  %d of %d steps\n' "$percent" "$done" "$total"
      fi
    fi
  done
  if [ "$shown" -lt 0 ]; then
    echo "    nothing to build"
  elif [ -t 1 ]; then
    echo
  fi
}

step "Building tessrin and tessrin-ports (log: $build/build.log)"
rc=0
cmake --build "$build" --target tessrin tessrin-ports 2>&1 | tee "$build/build.log" | progress || rc=$?
if [ "$rc" -ne 0 ]; then
  # Everything but the progress lines: the failed commands and what the
  # compiler said.
  grep -v -E '^\[[0-9]+/[0-9]+\] ' "$build/build.log" >&2 || true
  echo "scripts/run.sh: the build failed; the compiler's errors are above (whole log: $build/build.log)" >&2
  exit 1
fi
echo "    built $build/app/tessrin"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && { [ -n "${WAYLAND_DISPLAY:-}" ] || xdpyinfo >/dev/null 2>&1; }; then
  ports="$("$build/tools/tessrin-ports" 2>/dev/null || true)"
  # Built-in UARTs are listed whether or not anything is wired to them.
  others="$(grep -v -E '^tty(S|AMA)[0-9]+$' <<<"$ports" || true)"
  if [ -n "$others" ]; then
    step "Starting $build/app/tessrin (ports: $(paste -sd ' ' <<<"$ports"))"
    echo "    next time, start it directly: $build/app/tessrin"
    exec "$build/app/tessrin"
  fi
  if [ -n "$ports" ]; then
    step "Only built-in serial ports here ($(paste -sd ' ' <<<"$ports")): starting the demo with a virtual port"
  else
    step "No serial port here: starting the demo with a virtual port"
  fi
  exec scripts/demo.sh window
fi
step "No display: starting the demo in a virtual display (Xvfb)"
exec scripts/demo.sh headless
