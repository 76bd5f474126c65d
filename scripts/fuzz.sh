#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under Address+UndefinedBehaviour
# sanitizers (build/fuzz) and runs each for a given time, all at once,
# starting from its seed corpus in fuzz/corpus/<target>. Fails when a target
# finds a crash, a hang or a leak; the input that did it is kept in
# build/fuzz/artifacts/<target>/ and can be replayed with
#   build/fuzz/fuzz/<target> <file>
#   scripts/fuzz.sh [seconds per target, default 15] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-15}"
shift || true
case "$seconds" in
  ''|*[!0-9]*) echo "seconds must be a whole number: $seconds" >&2; exit 2 ;;
esac

scripts/setup.sh
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSRIN_FUZZ=ON -DTESSRIN_SANITIZE=address \
  -DTESSRIN_BUILD_TESTS=OFF -DTESSRIN_BUILD_BENCH=OFF >/dev/null
cmake --build build/fuzz --target fuzz_targets

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
pids=()
for t in "${targets[@]}"; do
  bin="build/fuzz/fuzz/$t"
  [ -x "$bin" ] || { echo "no such fuzz target: $t" >&2; exit 2; }
  # New inputs go to a corpus of the build's own; the seeds stay as they are.
  mkdir -p "build/fuzz/corpus/$t" "build/fuzz/artifacts/$t"
  "$bin" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/artifacts/$t/" \
    "build/fuzz/corpus/$t" "fuzz/corpus/$t" >"build/fuzz/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  if wait "${pids[$i]}"; then
    summary=$(grep -E '^#[0-9]+[[:space:]]+DONE' "build/fuzz/$t.log" | tail -n 1 || true)
    echo "ok    $t: ${summary:-no summary}"
  else
    status=1
    echo "FAIL  $t: see build/fuzz/$t.log; inputs in build/fuzz/artifacts/$t/"
    grep -E 'invariant broken|ERROR:|SUMMARY:|runtime error' "build/fuzz/$t.log" | head -n 5 || true
  fi
done
exit $status
