#include "ui/timer.h"

#include "ui/toolkit.h"

namespace ui {

void Timer::SetInterval(int milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  Restart();
}

void Timer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Restart();
}

void Timer::SetOnTimer(Handler handler) {
  onTimer_ = std::move(handler);
  Restart();
}

void Timer::Fire() {
  // A copy: the handler may replace itself, or destroy this timer.
  const Handler handler = onTimer_;
  toolkit_.Guard(handler);
}

}  // namespace ui
