/*
 * Notify copies the callback under the mutex and calls the copy, so a listener may itself call Set
 * without deadlock.
 */
#include "cport/lost_listener_slot.h"

#include <utility>

namespace cport {

void LostListenerSlot::Set(Listener listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

void LostListenerSlot::Notify(const std::string& port) {
  Listener listener;
  {
    std::lock_guard lock(mutex_);
    listener = listener_;
  }
  if (listener) listener(port);
}

}  // namespace cport
