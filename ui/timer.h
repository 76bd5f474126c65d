// The timer: its state and rules, kept once for every backend, which maps
// them onto its own clock.
#pragma once

#include <functional>

namespace ui {

class Toolkit;
using Handler = std::function<void()>;

// A timer whose tick runs on the UI thread, modal loops included. Created
// with interval 1000 ms, enabled, Tag 0. It runs while it is enabled, its
// interval is not 0 and a tick handler is set.
//  - Setting the interval or the enabled state to its present value changes
//    nothing: re-arming a running timer keeps its countdown.
//  - A new interval, or a new handler, restarts a running timer's countdown.
//  - Disabling and enabling again starts a fresh countdown.
class Timer {
 public:
  virtual ~Timer() = default;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void SetInterval(int milliseconds);  // negative values count as 0
  int Interval() const { return interval_; }
  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }
  void SetTag(int tag) { tag_ = tag; }
  int Tag() const { return tag_; }
  void SetOnTimer(Handler handler);
  // Whether a countdown runs (enabled, interval > 0, a handler set).
  bool Running() const { return enabled_ && interval_ > 0 && onTimer_ != nullptr; }

 protected:
  explicit Timer(Toolkit& toolkit) : toolkit_(toolkit) {}
  // The backend's clock: stop the countdown that runs, and when Running()
  // start a fresh one of Interval() milliseconds.
  virtual void Restart() = 0;
  // The backend's tick: runs the handler, guarded. The handler may destroy
  // the timer: nothing may touch it after this returns.
  void Fire();

 private:
  Toolkit& toolkit_;
  int interval_ = 1000;
  bool enabled_ = true;
  int tag_ = 0;
  Handler onTimer_;
};

}  // namespace ui
