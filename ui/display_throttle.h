// When a text that changes is shown: the rule of a label's display.
#pragma once

#include <cstdint>
#include <optional>

namespace ui {

// A text that changes no faster than the screen refreshes is shown at once.
// One that changes faster (a byte count while bytes stream in) is shown ten
// times a second: faster cannot be read anyway, and each display (layout
// now, a repaint soon after) runs between hand-overs, where it holds back
// the next arrival's. While a stream goes on, the first change after its
// period shows the text itself, so the UI thread wakes for the arrivals
// only; a deferred display shows the last text of a stream that has ended.
class DisplayThrottle {
 public:
  static constexpr int kFrameMs = 16;
  static constexpr int kStreamMs = 100;
  static constexpr int kStreamEndMs = 20;

  // The text changed at `now` (milliseconds of a steady clock): 0 to show
  // it now, else the delay after which a deferred display shows the latest
  // text (one already pending keeps its own).
  int Changed(int64_t now);
  // The text was shown at `now`.
  void Shown(int64_t now) { shown_ = now; }

 private:
  std::optional<int64_t> shown_;
  bool streaming_ = false;  // the text changed faster than a frame
};

}  // namespace ui
