// A timer on the headless toolkit's virtual time.
#pragma once

#include <cstdint>

#include "ui/timer.h"

namespace ui::headless {

class HeadlessToolkit;

class HeadlessTimer : public Timer {
 public:
  explicit HeadlessTimer(HeadlessToolkit& toolkit);
  ~HeadlessTimer() override;

  // The virtual time of the next tick while Running().
  int64_t Due() const { return due_; }
  uint64_t ArmSequence() const { return sequence_; }
  // From HeadlessToolkit::Advance: the tick at Due(); the next one is
  // counted from it.
  void Tick();

 private:
  void Restart() override;

  HeadlessToolkit& toolkit_;
  int64_t due_ = 0;
  uint64_t sequence_ = 0;
};

}  // namespace ui::headless
