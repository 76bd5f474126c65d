#!/usr/bin/env bash
# Sets up, builds and runs every test in the three configurations:
# release, Address+UndefinedBehaviour sanitizer, Thread sanitizer.
#   scripts/test.sh [release|asan|tsan ...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

configs=("$@")
[ ${#configs[@]} -gt 0 ] || configs=(release asan tsan)

# Headless Qt needs no display; a private runtime folder silences its warning.
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"

status=0
# A short run of every fuzz target first (clang, libFuzzer); longer runs:
# scripts/fuzz.sh SECONDS. Skipped when only some configurations are asked for.
if [ $# -eq 0 ]; then
  echo "=== fuzz ==="
  scripts/fuzz.sh 10 || status=1
fi
for c in "${configs[@]}"; do
  echo "=== $c ==="
  scripts/build.sh "$c"
  if ! ctest --test-dir "build/$c" --output-on-failure -j "$(nproc)"; then
    status=1
  fi
done
exit $status
