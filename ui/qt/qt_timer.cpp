// Timer semantics over QTimer.
#include "ui/qt/qt_timer.h"

namespace ui::qt {

QtTimer::QtTimer(Toolkit& toolkit) : toolkit_(toolkit) {
  timer_.setSingleShot(false);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
    // A copy: the handler may replace itself while it runs.
    const Handler handler = onTimer_;
    if (handler) toolkit_.Guard(handler);
  });
}

void QtTimer::SetInterval(int milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  Update();
}

void QtTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Update();
}

void QtTimer::SetOnTimer(Handler handler) {
  onTimer_ = std::move(handler);
  Update();
}

// Stops the countdown and, when the timer is to run, starts a fresh one.
void QtTimer::Update() {
  timer_.stop();
  if (enabled_ && interval_ > 0 && onTimer_) timer_.start(interval_);
}

}  // namespace ui::qt
