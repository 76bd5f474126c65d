// The timer's countdown on virtual time.
#include "ui/headless/headless_timer.h"

#include "ui/headless/headless_toolkit.h"

namespace ui::headless {

HeadlessTimer::HeadlessTimer(HeadlessToolkit& toolkit) : Timer(toolkit), toolkit_(toolkit) {
  toolkit_.Register(this);
}

HeadlessTimer::~HeadlessTimer() { toolkit_.Unregister(this); }

void HeadlessTimer::Restart() {
  // A stopped timer takes no arm sequence number.
  if (!Running()) return;
  due_ = toolkit_.Now() + Interval();
  sequence_ = toolkit_.NextArmSequence();
}

void HeadlessTimer::Tick() {
  // Counted from the old due time: due at 100 with interval 50 gives 150. Set before Fire, so a
  // restart from the handler has the last word.
  due_ += Interval();
  sequence_ = toolkit_.NextArmSequence();
  Fire();
}

}  // namespace ui::headless
