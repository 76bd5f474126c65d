// Timer semantics on virtual time.
#include "ui/headless/headless_timer.h"

#include "ui/headless/headless_toolkit.h"

namespace ui::headless {

HeadlessTimer::HeadlessTimer(HeadlessToolkit& toolkit) : toolkit_(toolkit) { toolkit_.Register(this); }

HeadlessTimer::~HeadlessTimer() { toolkit_.Unregister(this); }

void HeadlessTimer::SetInterval(int milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  Update();
}

void HeadlessTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Update();
}

void HeadlessTimer::SetOnTimer(Handler handler) {
  onTimer_ = std::move(handler);
  Update();
}

void HeadlessTimer::Update() {
  running_ = enabled_ && interval_ > 0 && onTimer_;
  if (running_) {
    due_ = toolkit_.Now() + interval_;
    sequence_ = toolkit_.NextArmSequence();
  }
}

void HeadlessTimer::Tick() {
  due_ += interval_;
  sequence_ = toolkit_.NextArmSequence();
  // A copy: the handler may replace itself, or destroy this timer.
  const Handler handler = onTimer_;
  toolkit_.Guard(handler);
}

}  // namespace ui::headless
