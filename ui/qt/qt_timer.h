// The timer on a QTimer. A QTimer restarts its countdown on every start()
// and on setInterval() even with the same period; the shared rules touch it
// only when the period, the running state or the handler really change.
#pragma once

#include <QTimer>

#include "ui/timer.h"

namespace ui::qt {

class QtTimer : public Timer {
 public:
  explicit QtTimer(Toolkit& toolkit);

  // The QTimer underneath (tests read its remaining time).
  const QTimer& Native() const { return timer_; }

 private:
  void Restart() override;

  QTimer timer_;
};

}  // namespace ui::qt
