// The 80 %-full rule of a serial driver's input queue, for drivers that
// emulate it: kEvRx80Full fires when the queue reaches 80 % of the input size
// given to SetupQueues, coming from below. It fires once; only after a read
// or a purge has taken the queue below the mark again can it fire anew.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cport {

// The queue count from which the queue counts as 80 % full; 0 (never) for an
// input size that gives no such count.
int64_t Rx80FullThreshold(int32_t inputSize);

// Whether the queue has reached the mark since it was last below it. Not
// thread-safe: the driver's own lock guards it.
class Rx80FullEdge {
 public:
  // Bytes arrived and `queued` bytes are queued now: true when this is the
  // arrival that reached the mark.
  bool Arrived(size_t queued, int32_t inputSize);
  // A read or a count saw `queued` bytes: below the mark, the edge can fire
  // again.
  void Rearm(size_t queued, int32_t inputSize);
  // A purge emptied the queue.
  void Cleared() { full_ = false; }

 private:
  bool full_ = false;
};

}  // namespace cport
