/*
 * Holds a wake in a flag under the mutex, so several wakes before a wait merge into one.
 */
#include "cport/signal_waker.h"

namespace cport {

void SignalWaker::Wake() {
  {
    std::lock_guard lock(mutex_);
    pending_ = true;
  }
  woken_.notify_one();
}

void SignalWaker::WaitUntilWoken() {
  std::unique_lock lock(mutex_);
  // The predicate absorbs spurious wakeups and catches a notify sent before the wait.
  woken_.wait(lock, [&] { return pending_; });
  pending_ = false;
}

bool SignalWaker::WaitUntilWokenFor(std::chrono::steady_clock::duration timeout) {
  std::unique_lock lock(mutex_);
  const bool woken = woken_.wait_for(lock, timeout, [&] { return pending_; });
  pending_ = false;
  return woken;
}

}  // namespace cport
