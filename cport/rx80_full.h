// The 80 %-full rule of a serial driver's input queue, for drivers that
// emulate it: kEvRx80Full fires when the queue reaches 80 % of the input size
// given to SetupQueues, coming from below. It fires once; only after a read
// or a purge has taken the queue below the mark again can it fire anew.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace cport {

// The queue count from which the queue counts as 80 % full; 0 (never) for an
// input size that gives no such count.
int64_t Rx80FullThreshold(int32_t inputSize);

// Whether the queue has reached the mark since it was last below it. Changed
// only under the driver's own lock; Full may be asked without it, so that a
// count or a read that has nothing to rearm takes no lock.
class Rx80FullEdge {
 public:
  // Bytes arrived and `queued` bytes are queued now: true when this is the
  // arrival that reached the mark.
  bool Arrived(size_t queued, int32_t inputSize);
  // A read or a count saw `queued` bytes: below the mark, the edge can fire
  // again.
  void Rearm(size_t queued, int32_t inputSize);
  // A purge emptied the queue.
  void Cleared() { full_.store(false, std::memory_order_relaxed); }
  // Whether the mark has been reached and not yet rearmed.
  bool Full() const { return full_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> full_{false};
};

}  // namespace cport
