#!/usr/bin/env bash
# Sets up, builds and runs every test stage, then prints a summary of each:
#   fuzz     a short run of every fuzz target (clang, libFuzzer)
#   release  the release build and its whole test suite
#   package  the two Debian packages from the release build: lintian, the
#            hardening, the service's confinement and instances, the recorder
#            package alone in a scratch root, the window's package unpacked and
#            its program started (scripts/test-package.sh)
#   asan     Address+UndefinedBehaviour sanitizer build and its test suite
#   tsan     Thread sanitizer build and its test suite
#   windows  the 32-bit Windows build and its tests under Wine
#   windows_exe  Tessrin.exe itself under Wine, driven from outside: a recording
#            from a virtual COM port, the overwrite question, an unplugging;
#            the installer, the installed program and the uninstaller
#   arm64, armhf  the ARM build without the Qt window, its tests under
#            qemu-user, and its package: architecture, dependencies, lintian,
#            installed with apt into a scratch root of its architecture and
#            the recorder run there; on arm64 also the build with the window
#            against a board's own Qt, its tests, and the window's package
#            installed into a scratch root of arm64 and started there
#   hardware the recorder on real kernel serial drivers (8250, ftdi_sio) in
#            a QEMU guest running Debian's kernel (scripts/test-hardware.sh)
#   scripts/test.sh [stage ...]     (default: every stage, in this order)
# Longer fuzzing: scripts/fuzz.sh SECONDS.
#
# Each stage prints one line (rewritten in place on a terminal while it
# builds and tests); its whole output goes to build/logs/STAGE.log. The
# summary names every failed test with the first lines of its failure. With
# CI set, the end of a failed stage's log is printed as well.
#
# A new stage is a function stage_NAME plus its name in the list below. It
# passes by exiting 0 and fails by exiting non-zero; `skip "why"` skips it.
# It runs in a subshell under `set -e`, and may call `note "text"` to put a
# word into the summary. A stage running ctest goes through run_ctest, so
# its test counts and failed tests reach the summary and the closing line.
set -uo pipefail
cd "$(dirname "$0")/.."

all_stages=(fuzz release package asan tsan windows windows_exe arm64 armhf hardware)

# Headless Qt needs no display; a private runtime folder silences its warning.
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"

stage_dir="$(mktemp -d)"
trap 'rm -rf "$stage_dir"' EXIT

# --- helpers a stage may call -------------------------------------------------

skip() { printf '%s\n' "$*" >"$stage_dir/current.skip"; exit 77; }
note() { printf '%s\n' "$*" >>"$stage_dir/current.note"; }

# Builds one configuration and runs its tests with ctest; the counts go into
# the summary.
run_ctest() {
  local config="$1" log="$stage_dir/current.ctest"
  scripts/build.sh "$config"
  local rc=0
  ctest --test-dir "build/$config" --output-on-failure -j "$(nproc)" 2>&1 | tee "$log" || rc=$?
  local total failed skipped
  total=$(sed -nE 's/.*tests failed out of ([0-9]+).*/\1/p' "$log" | tail -n 1)
  failed=$(sed -nE 's/.* ([0-9]+) tests failed out of.*/\1/p' "$log" | tail -n 1)
  skipped=$(grep -cE '^[[:space:]]*[0-9]+ - .*\(Skipped\)' "$log" || true)
  if [ -n "$total" ]; then
    # A stage may run more than one suite: their counts add up.
    local p=0 f=0 s=0
    [ ! -f "$stage_dir/current.counts" ] || read -r p f s <"$stage_dir/current.counts"
    printf '%s %s %s\n' "$((p + total - failed - skipped))" "$((f + failed))" "$((s + skipped))" >"$stage_dir/current.counts"
    note "$((total - failed - skipped)) tests passed, $failed failed, $skipped skipped"
  fi
  return "$rc"
}

# --- the stages -------------------------------------------------------------

stage_fuzz() {
  scripts/fuzz.sh 10
}

stage_release() { run_ctest release; }
stage_package() {
  [ -x build/release/app/tessrin ] || skip "no release build to package"
  local rc=0
  scripts/test-package.sh build/release | tee "$stage_dir/package.log" || rc=$?
  [ "$rc" -ne 77 ] || skip "$(tail -n 1 "$stage_dir/package.log")"
  # Each "ok" line is one check passed; a failure stops at the first.
  local checks
  checks=$(grep -c '^ok ' "$stage_dir/package.log" || true)
  printf '%s %s 0\n' "$checks" "$([ "$rc" -eq 0 ] && echo 0 || echo 1)" >"$stage_dir/current.counts"
  note "$checks checks passed"
  return "$rc"
}
stage_asan() { run_ctest asan; }
stage_tsan() { run_ctest tsan; }

# The cross tool chain and Wine first (scripts/setup.sh windows), then the
# tests in a fresh Wine prefix without a display driver (they need none);
# the prefix goes afterwards, with every process Wine started in it.
stage_windows() {
  scripts/setup.sh windows
  # Not local: the clean-up runs when the stage's subshell exits.
  wine_root="$(mktemp -d)"
  export WINEPREFIX="$wine_root/wine"
  # A socat pair a crashed driver test left behind goes as well.
  trap 'wineserver -k 2>/dev/null; wineserver -w 2>/dev/null
        pid_file="$WINEPREFIX/tessrin-ports/socat.pid"
        [ ! -f "$pid_file" ] || kill "$(cat "$pid_file")" 2>/dev/null
        rm -rf "$wine_root"' EXIT
  (unset DISPLAY; cmake/wine-prefix.sh)
  run_ctest windows
}


# The program as a user starts it, each run with a prefix of its own (the
# first also runs under CTest in the windows stage).
stage_windows_exe() {
  scripts/setup.sh windows
  scripts/build.sh windows
  local rc=0 passed=0 failed=0 script
  # The program as built, then as the installer puts it.
  for script in scripts/test-windows-exe.sh scripts/test-windows-installer.sh; do
    if timeout 600 "$script" </dev/null; then
      passed=$((passed + 1))
    else
      rc=1
      failed=$((failed + 1))
    fi
  done
  printf '%d %d 0\n' "$passed" "$failed" >"$stage_dir/current.counts"
  [ "$rc" -ne 0 ] || note "$passed tests passed, 0 failed, 0 skipped"
  return "$rc"
}

# An ARM build (clang with Debian's cross libraries, no Qt), its tests under
# qemu-user (those needing a terminal call qemu-user lacks skip, saying so),
# then its package, installed into a scratch root of its architecture
# (scripts/test-cross-package.sh).
arm_stage() {
  local arch="$1" qemu="$2" triplet="$3"
  scripts/setup.sh arm
  command -v "$qemu" >/dev/null || skip "no $qemu (qemu-user) on this machine"
  [ -e "/usr/$triplet/lib/libc.so.6" ] || skip "no $arch C library in /usr/$triplet"
  # The C library runs as a program: qemu-user works here if it does.
  "$qemu" -L "/usr/$triplet" "/usr/$triplet/lib/libc.so.6" >/dev/null 2>&1 ||
    skip "qemu-user cannot run $arch programs on this machine"
  run_ctest "$arch"
  local log="$stage_dir/$arch-package.log"
  scripts/test-cross-package.sh "build/$arch" "$arch" | tee "$log"
  note "package: $(grep -c '^ok ' "$log") checks passed"
  while read -r _ text; do note "package: $text"; done < <(grep '^warn ' "$log")
}
# On arm64 the window as well: built against a board's own Qt and libraries,
# unpacked into build/sysroot-arm64 (scripts/arm-sysroot.sh), tested there
# under qemu-user, and its packages checked as the recorder's are, the
# window's installed into a scratch root and started there.
stage_arm64() {
  arm_stage arm64 qemu-aarch64 aarch64-linux-gnu
  local rc=0
  scripts/arm-sysroot.sh arm64 >"$stage_dir/sysroot.log" || rc=$?
  if [ "$rc" -eq 77 ]; then
    note "window: not built: $(tail -n 1 "$stage_dir/sysroot.log")"
    return 0
  fi
  [ "$rc" -eq 0 ] || return "$rc"
  run_ctest arm64-window
  # Its packages, the window's among them (scripts/test-cross-window-package.sh).
  local log="$stage_dir/arm64-window-package.log"
  scripts/test-cross-package.sh build/arm64-window arm64 | tee "$log"
  note "window build's packages: $(grep -c '^ok ' "$log") checks passed"
  while read -r _ text; do note "window build's packages: $text"; done < <(grep '^warn ' "$log")
}
stage_armhf() { arm_stage armhf qemu-arm arm-linux-gnueabihf; }

# The release build's recorder in a QEMU guest; the kernel package it
# downloads stays in build/hardware for the next run.
stage_hardware() {
  scripts/setup.sh hardware
  scripts/build.sh release
  local log="$stage_dir/hardware.log" rc=0
  scripts/test-hardware.sh build/release | tee "$log" || rc=$?
  [ "$rc" -ne 77 ] || skip "$(tail -n 1 "$log")"
  local p f
  read -r p f < <(sed -nE 's/^([0-9]+) passed, ([0-9]+) failed.*/\1 \2/p' "$log" | tail -n 1)
  if [ -n "${p:-}" ]; then
    printf '%s %s 0\n' "$p" "$f" >"$stage_dir/current.counts"
    note "$p checks passed, $f failed"
  fi
  return "$rc"
}

# --- running them -------------------------------------------------------------

log_dir="$PWD/build/logs"
mkdir -p "$log_dir"
declare -A result reason
passed=0 failed=0 skipped=0

# Reads a stage's output and keeps one line on the terminal up to date:
# what ninja builds and what ctest has run. Elsewhere (CI, a pipe) it stays
# silent; the stage's closing line follows anyway.
progress() {
  local name="$1" line what="" shown=""
  [ -t 1 ] || { cat >/dev/null; return 0; }
  while IFS= read -r line; do
    if [[ "$line" =~ ^\[([0-9]+)/([0-9]+)\]\  ]]; then
      what="building $((100 * BASH_REMATCH[1] / BASH_REMATCH[2]))%"
    elif [[ "$line" =~ ^\ *([0-9]+)/([0-9]+)\ Test\ +#[0-9]+: ]]; then
      what="testing ${BASH_REMATCH[1]} of ${BASH_REMATCH[2]}"
    else
      continue
    fi
    if [ "$what" != "$shown" ]; then
      printf '\r\033[K  %-12s %s' "$name" "$what"
      shown="$what"
    fi
  done
  [ -z "$shown" ] || printf '\r\033[K'
}

# The failed tests of a ctest run, from its output with --output-on-failure:
# for each, its name and the first lines of what it said about the failure
# (an assertion, a sanitizer's report), or its last lines when nothing
# says so.
failed_tests() {
  awk -v stage="$1" '
    function flush(   i, from, to) {
      if (name == "") return
      from = 0
      for (i = 1; i <= n; i++)
        if (body[i] ~ /(: Failure$|ERROR: |WARNING: ThreadSanitizer|runtime error|Check failed|terminate called|Segmentation|Assertion|Timeout|FAIL)/) { from = i; break }
      if (from == 0) from = n > 6 ? n - 5 : 1
      to = from + 5 > n ? n : from + 5
      printf "  %s: %s%s\n", stage, name, status
      for (i = from; i <= to; i++) if (body[i] != "") printf "      %s\n", substr(body[i], 1, 160)
      name = ""
    }
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
      flush()
      if ($0 !~ / Passed +[0-9.]+ sec/ && $0 !~ /Skipped|Not Run|Disabled/) {
        name = $0; sub(/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /, "", name)
        status = name; sub(/^[^ ]+ [. ]*/, "", status); sub(/ +[0-9.]+ sec.*$/, "", status)
        sub(/ .*$/, "", name); status = " (" status ")"; sub(/\(\*+/, "(", status)
        n = 0
      }
      next
    }
    /^[0-9]+% tests passed|^The following tests FAILED|^Errors while running CTest/ { flush(); next }
    /^ +Start +[0-9]+: / { next }
    name != "" { body[++n] = $0 }
    END { flush() }
  ' "$2"
}

# run_stage NAME command...: runs the command as the stage NAME, its output
# into the stage's log, and records its outcome.
run_stage() {
  local name="$1"
  shift
  rm -f "$stage_dir"/current.*
  local log="$log_dir/$name.log"
  [ -t 1 ] || echo "  $name: running (log: ${log#"$PWD"/})"
  local start=$SECONDS rc=0
  # In a pipeline, not inside `||` or `if`: there bash would ignore the
  # stage's set -e.
  (set -e; "$@") </dev/null 2>&1 | tee "$log" | progress "$name"
  rc=${PIPESTATUS[0]}
  local took=$((SECONDS - start))s
  local text=""
  [ -f "$stage_dir/current.note" ] && text="$(paste -sd ';' "$stage_dir/current.note" | sed 's/;/; /g')"
  case "$rc" in
    0) result[$name]=passed ;;
    77) result[$name]=skipped; text="$(cat "$stage_dir/current.skip" 2>/dev/null || echo "no reason given")" ;;
    *) result[$name]=failed; text="${text:+$text; }exit status $rc"
       failed_stages+=("$name") ;;
  esac
  reason[$name]="$took${text:+, $text}"
  if [ -f "$stage_dir/current.counts" ]; then
    read -r p f s <"$stage_dir/current.counts"
    passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))
  fi
  if [ -f "$stage_dir/current.ctest" ]; then
    failed_tests "$name" "$stage_dir/current.ctest" >>"$stage_dir/failures"
  fi
  printf '  %-12s %-8s %s\n' "$name" "${result[$name]}" "${reason[$name]}"
}

for s in "$@"; do
  if ! declare -F "stage_$s" >/dev/null; then
    echo "unknown stage: $s (stages: ${all_stages[*]})" >&2
    exit 2
  fi
done
wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=("${all_stages[@]}")
failed_stages=()

echo "Setting up (scripts/setup.sh test; log: build/logs/setup.log)"
if ! scripts/setup.sh test >"$log_dir/setup.log" 2>&1; then
  tail -n 20 "$log_dir/setup.log" >&2
  echo "setting up failed: no stage ran (log: build/logs/setup.log)" >&2
  exit 1
fi
echo "Running the stages ${wanted[*]} (each one's output: build/logs/STAGE.log)"

for s in "${all_stages[@]}"; do
  if [[ " ${wanted[*]} " == *" $s "* ]]; then
    run_stage "$s" "stage_$s"
  else
    result[$s]=skipped reason[$s]="not asked for"
  fi
done

status=0
for s in "${all_stages[@]}"; do
  [ "${result[$s]}" != failed ] || status=1
done
# CI keeps only what was printed: the end of each failed stage's log.
if [ $status -ne 0 ] && [ -n "${CI:-}" ]; then
  for s in "${failed_stages[@]}"; do
    echo
    echo "--- the last 150 lines of build/logs/$s.log ---"
    tail -n 150 "$log_dir/$s.log"
  done
fi
echo
echo "Summary:"
for s in "${all_stages[@]}"; do
  printf '  %-12s %-8s %s\n' "$s" "${result[$s]}" "${reason[$s]}"
done
if [ $status -ne 0 ]; then
  if [ -s "$stage_dir/failures" ]; then
    echo "Failed tests:"
    cat "$stage_dir/failures"
  fi
  for s in "${failed_stages[@]}"; do
    echo "FAILED: $s, see build/logs/$s.log"
    # A stage that failed before or beside its tests (a compiler error, a
    # check of its own): the first lines that say so, else its last lines.
    if ! grep -q "^  $s: " "$stage_dir/failures" 2>/dev/null; then
      { grep -m 6 -E 'error:|^FAILED:|^FAIL|Error [0-9]+|No such file' "$log_dir/$s.log" ||
        tail -n 6 "$log_dir/$s.log"; } | cut -c 1-160 | sed 's/^/      /'
    fi
  done
fi
echo "tests: $passed passed, $failed failed, $skipped skipped"
exit $status
