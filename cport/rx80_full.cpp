/*
 * Latches the crossing of the 80 % mark, so that later arrivals above it report nothing until the
 * count has dropped below.
 */
#include "cport/rx80_full.h"

namespace cport {

int64_t Rx80FullThreshold(int32_t inputSize) {
  // Truncates: 1023 gives 818, and 1 gives 0, which Arrived takes as never.
  return inputSize <= 0 ? 0 : int64_t{inputSize} * 8 / 10;
}

bool Rx80FullEdge::Arrived(size_t queued, int32_t inputSize) {
  const int64_t threshold = Rx80FullThreshold(inputSize);
  if (threshold == 0) return false;
  const bool full = static_cast<int64_t>(queued) >= threshold;
  const bool reached = full && !Full();
  full_.store(full, std::memory_order_relaxed);
  return reached;
}

void Rx80FullEdge::Rearm(size_t queued, int32_t inputSize) {
  if (Full() && static_cast<int64_t>(queued) < Rx80FullThreshold(inputSize)) Cleared();
}

}  // namespace cport
