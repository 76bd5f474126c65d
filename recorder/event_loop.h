// The recorder's UI thread: a small event loop of its own, without a window
// system. One epoll set holds
//  - an eventfd that the shared hand-over queue announces waiting work on
//    (the component's hand-overs, its hidden receivers' messages, posts);
//  - a signalfd for SIGTERM, SIGINT and SIGHUP (the last two unless they
//    were ignored when the program started), which are blocked for the
//    process;
//  - one timerfd per timer the recorder arms.
// Nothing else wakes it: an idle recording makes no wake-up at all.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>

#include "cport/handover_queue.h"
#include "cport/main_thread.h"

namespace recorder {

class EventLoop;

// A timerfd in the loop. Its callback runs on the loop's thread.
class LoopTimer {
 public:
  ~LoopTimer();
  LoopTimer(const LoopTimer&) = delete;
  LoopTimer& operator=(const LoopTimer&) = delete;

  // Once, after `delay`; with `repeat`, again every `delay` after that.
  void After(std::chrono::milliseconds delay, bool repeat = false);
  // Once, at a time of the system clock (a wall-clock boundary). A change of
  // the clock is followed.
  void At(std::chrono::system_clock::time_point when);
  void Stop();

 private:
  friend class EventLoop;
  LoopTimer(EventLoop& loop, clockid_t clock, std::function<void()> tick);
  void Fire();

  EventLoop& loop_;
  int fd_ = -1;
  std::function<void()> tick_;
};

class EventLoop {
 public:
  // On the thread that is to run the loop. Blocks those signals for the
  // calling thread (threads made afterwards inherit that) and receives them
  // through the loop instead. `display`: the standard exception
  // display (an error that escapes a post or a receiver).
  explicit EventLoop(std::function<void(std::exception_ptr)> display);
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // The UI-thread services for every component run on this loop.
  cport::MainThread& MainThread() { return *queue_; }

  // One of the signals arrived (on the loop's thread).
  void OnSignal(std::function<void(int signal)> handler) { onSignal_ = std::move(handler); }

  // A timer on CLOCK_MONOTONIC (intervals) or CLOCK_REALTIME (boundaries).
  std::unique_ptr<LoopTimer> CreateTimer(clockid_t clock, std::function<void()> tick);

  // Runs until Quit; returns at once if Quit was called before.
  void Run();
  // From the loop's thread (a handler, a post).
  void Quit() { quit_ = true; }

  // Wake-ups of the loop so far (every return of epoll_wait that brought
  // something); for the idle check.
  uint64_t WakeUps() const { return wakeUps_; }

 private:
  friend class LoopTimer;
  class Waker;

  void Watch(int fd, std::function<void()> ready);
  void Unwatch(int fd);
  void ReadSignals();

  int epoll_ = -1;
  int signals_ = -1;
  sigset_t blocked_{};
  sigset_t previous_{};
  std::unique_ptr<Waker> waker_;
  std::unique_ptr<cport::HandoverQueue> queue_;
  std::map<int, std::function<void()>> watched_;
  std::function<void(int)> onSignal_;
  bool quit_ = false;
  uint64_t wakeUps_ = 0;
};

}  // namespace recorder
