// The timer's countdown on a QTimer.
#include "ui/qt/qt_timer.h"

namespace ui::qt {

QtTimer::QtTimer(Toolkit& toolkit) : Timer(toolkit) {
  timer_.setSingleShot(false);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Fire(); });
}

void QtTimer::Restart() {
  timer_.stop();
  if (Running()) timer_.start(Interval());
}

}  // namespace ui::qt
