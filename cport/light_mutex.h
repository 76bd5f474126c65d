// A mutex for the short sections every arrival passes through (the input
// queue's indices, the event thread's entry into its wait, the recorder's
// session). Taken and given back by a thread that meets nobody, it costs
// one atomic instruction each way, inline; the C library's mutex costs
// about 55 instructions for the pair (bench/arrival_cost.cpp), several
// times per arrival. A thread that does meet another sleeps on a standard
// mutex and condition variable: it never spins.
//
// Lockable, for std::lock_guard and std::unique_lock; waits on it go
// through std::condition_variable_any.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace cport {

class LightMutex {
 public:
  LightMutex() = default;
  LightMutex(const LightMutex&) = delete;
  LightMutex& operator=(const LightMutex&) = delete;

  void lock() {
    if (!try_lock()) LockContended();
  }
  bool try_lock() {
    int expected = kFree;
    return state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire,
                                          std::memory_order_relaxed);
  }
  void unlock() {
    if (state_.exchange(kFree, std::memory_order_release) == kContended) WakeOne();
  }

 private:
  // kContended: held, and a thread may sleep for it, so the unlock wakes one.
  enum : int { kFree = 0, kHeld = 1, kContended = 2 };

  // The state changes under sleepMutex_ here, and the unlock takes it before
  // it wakes: a sleeper either finds the mutex free or is asleep in time for
  // the word.
  void LockContended() {
    std::unique_lock lock(sleepMutex_);
    while (state_.exchange(kContended, std::memory_order_acquire) != kFree) sleepers_.wait(lock);
  }
  void WakeOne() {
    { std::lock_guard lock(sleepMutex_); }
    sleepers_.notify_one();
  }

  std::atomic<int> state_{kFree};
  std::mutex sleepMutex_;
  std::condition_variable sleepers_;
};

}  // namespace cport
