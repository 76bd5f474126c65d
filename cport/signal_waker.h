// The wait of WaitServing on a condition variable, for a backend whose UI
// thread serves nothing else while it waits (Qt, headless). It keeps one
// pending wake, like an auto-reset event: a Wake that comes before the wait
// makes the wait return at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "cport/handover_queue.h"

namespace cport {

class SignalWaker : public HandoverQueue::Waker {
 public:
  void Wake() override;
  void WaitUntilWoken() override;
  // As WaitUntilWoken, giving up after `timeout`; whether it was woken.
  bool WaitUntilWokenFor(std::chrono::steady_clock::duration timeout);

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool pending_ = false;
};

}  // namespace cport
