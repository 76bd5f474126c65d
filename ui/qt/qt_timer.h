// The timer on a QTimer. A QTimer restarts its countdown on every start()
// and on setInterval() even with the same period; this wrapper touches it
// only when the period, the running state or the handler really change.
#pragma once

#include <QTimer>

#include "ui/toolkit.h"

namespace ui::qt {

class QtTimer : public Timer {
 public:
  explicit QtTimer(Toolkit& toolkit);

  void SetInterval(int milliseconds) override;
  int Interval() const override { return interval_; }
  void SetEnabled(bool enabled) override;
  bool Enabled() const override { return enabled_; }
  void SetTag(int tag) override { tag_ = tag; }
  int Tag() const override { return tag_; }
  void SetOnTimer(Handler handler) override;

  // The QTimer underneath (tests read its remaining time).
  const QTimer& Native() const { return timer_; }

 private:
  void Update();

  Toolkit& toolkit_;
  QTimer timer_;
  int interval_ = 1000;
  bool enabled_ = true;
  int tag_ = 0;
  Handler onTimer_;
};

}  // namespace ui::qt
