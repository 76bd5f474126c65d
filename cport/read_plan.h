// How long a read of a serial driver waits: the three read-timeout rules of
// the serial interface, for drivers that emulate them.
//
//  - interval MAXDWORD, both total values 0: what is queued, at once;
//  - interval MAXDWORD otherwise: as soon as anything is there, waiting at
//    most the total time for the first byte (a multiplier of MAXDWORD then
//    counts as 0);
//  - else: until `count` bytes, the total time (multiplier x count +
//    constant; none if both are 0) or, once a byte came, a gap after the
//    last byte longer than the interval (0: none).
//
// A read that times out succeeds with what it has.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "cport/device.h"

namespace cport {

struct ReadPlan {
  uint32_t count = 0;
  bool atOnce = false;                             // never waits
  bool firstByteEnds = false;                      // done as soon as anything arrived
  std::optional<std::chrono::milliseconds> total;  // none: no total limit
  std::chrono::milliseconds interval{0};           // 0: no gap limit

  // Whether a read holding `got` bytes is done.
  bool Done(uint32_t got) const { return atOnce || got >= count || (firstByteEnds && got > 0); }

  // When a read holding `got` bytes, started at `start` and with its last
  // byte at `lastByte`, times out; none: only bytes end it. `TimePoint` is a
  // clock's time point, or a duration for a virtual clock.
  template <class TimePoint>
  std::optional<TimePoint> Deadline(TimePoint start, TimePoint lastByte, uint32_t got) const {
    std::optional<TimePoint> end;
    if (total) end = start + *total;
    if (interval.count() > 0 && got > 0) {
      const TimePoint gapEnd = lastByte + interval;
      if (!end || gapEnd < *end) end = gapEnd;
    }
    return end;
  }
};

ReadPlan PlanRead(const TimeoutSettings& timeouts, uint32_t count);

}  // namespace cport
