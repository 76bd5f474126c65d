// How a serial driver's wait for events ends, by what woke it, for drivers
// that emulate the serial interface's wait.
//
// The stop signal wins over everything, also over a completed wait (it is
// first in the event thread's wait list). A closed device fails the wait. A
// change of the event mask completes the wait in progress with no events,
// whatever else came meanwhile: that stays for the next wait. A change while
// no wait is in progress completes no wait. Otherwise the events decide: the
// wait completes once one of them is in the mask.
#pragma once

namespace cport {

enum class WaitEnd {
  Stopped,      // WaitOutcome::Stopped
  Closed,       // WaitOutcome::Failed with the closed-handle code
  MaskChanged,  // WaitOutcome::Events with an empty mask
  ByEvents,     // the events decide (keep waiting while there are none)
};

constexpr WaitEnd HowWaitEnds(bool stopSet, bool closed, bool maskChanged) {
  if (stopSet) return WaitEnd::Stopped;
  if (closed) return WaitEnd::Closed;
  if (maskChanged) return WaitEnd::MaskChanged;
  return WaitEnd::ByEvents;
}

}  // namespace cport
