// A timer on the headless toolkit's virtual time.
#pragma once

#include <cstdint>

#include "ui/toolkit.h"

namespace ui::headless {

class HeadlessToolkit;

class HeadlessTimer : public Timer {
 public:
  explicit HeadlessTimer(HeadlessToolkit& toolkit);
  ~HeadlessTimer() override;

  void SetInterval(int milliseconds) override;
  int Interval() const override { return interval_; }
  void SetEnabled(bool enabled) override;
  bool Enabled() const override { return enabled_; }
  void SetTag(int tag) override { tag_ = tag; }
  int Tag() const override { return tag_; }
  void SetOnTimer(Handler handler) override;

  // Whether a countdown runs (enabled, interval > 0, a handler set), and the
  // virtual time of its next tick.
  bool Running() const { return running_; }
  int64_t Due() const { return due_; }
  uint64_t ArmSequence() const { return sequence_; }
  // From HeadlessToolkit::Advance: the tick at Due(); the next one is
  // counted from it.
  void Tick();

 private:
  void Update();  // a fresh countdown, or none

  HeadlessToolkit& toolkit_;
  int interval_ = 1000;
  bool enabled_ = true;
  int tag_ = 0;
  Handler onTimer_;
  bool running_ = false;
  int64_t due_ = 0;
  uint64_t sequence_ = 0;
};

}  // namespace ui::headless
