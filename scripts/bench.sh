#!/usr/bin/env bash
# Builds the benchmarks in release and prints one line per figure, each
# measured side by side with cat where cat can do the same job:
#   scripts/bench.sh
# bench_arrivals: CPU per MB, switches per arrival and latency at paced rates,
# and peak throughput, for the real window on a virtual X display, the
# recorder, the relay, cat, picocom and tio (see its head for
# BENCH_PACED_SECONDS, BENCH_PACED_ROUNDS, BENCH_PEAK_MIB, BENCH_PEAK_ROUNDS).
# Sizes: BENCH_MIB (1024, the recording), BENCH_ROUNDS (2), BENCH_SAMPLES
# (2000, latency), BENCH_SECONDS (10, idle; 3, hand-overs); BENCH_DIR picks
# the disk the capture files go to. Progress and details go to stderr.
# bench_arrival_cost: the recorder's system calls and instructions per
# arrival beside cat's (strace, callgrind; BENCH_SECONDS per run, 3).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=(bench_arrivals bench_throughput bench_latency bench_idle bench_handover bench_recorder bench_arrival_cost bench_view)
# tessrin and tessrin-record are two of bench_arrivals' subjects.
cmake --build "$build" --target "${targets[@]}" tessrin tessrin-record >&2

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"

for t in "${targets[@]}"; do
  echo "--- $t" >&2
  "$build/bench/$t"
done
