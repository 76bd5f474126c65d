#include "ui/display_throttle.h"

#include <algorithm>

namespace ui {

int DisplayThrottle::Changed(int64_t now) {
  const int period = streaming_ ? kStreamMs : kFrameMs;
  const int64_t elapsed = shown_ ? now - *shown_ : 0;
  if (!shown_ || elapsed >= period) {
    streaming_ = false;
    return 0;
  }
  streaming_ = true;
  return kStreamMs + kStreamEndMs - static_cast<int>(std::min<int64_t>(elapsed, kStreamMs));
}

}  // namespace ui
