// The UI-thread services without a window system: the thread that creates the
// object is the UI thread, and it serves other threads only when it pumps
// (Pump, PumpUntil, a modal loop of the headless toolkit) or waits
// (WaitServing). For tests and the headless toolkit.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "cport/handover_queue.h"
#include "cport/signal_waker.h"

namespace ui::headless {

// The waker comes first: it outlives the queue, which stops using it when
// it is destroyed. An announcement only wakes a pump that waits.
class HeadlessMainThread : private cport::SignalWaker, public cport::HandoverQueue {
 public:
  HeadlessMainThread();

  // UI thread: runs the queued hand-overs, sent messages and posts, and what
  // they queue meanwhile, in the order they came, until nothing is left;
  // returns how many ran. An exception escaping a post goes to
  // HandleException.
  int Pump();
  // UI thread: pumps until `done` holds or `timeout` has passed; returns
  // whether `done` held.
  bool PumpUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // The messages of the exceptions handed to HandleException, oldest first.
  std::vector<std::string> ExceptionMessages() const;
  void ClearExceptions();
  // Called on the UI thread for every exception handed to HandleException:
  // the headless toolkit shows its standard display from here.
  void SetExceptionHandler(std::function<void(std::exception_ptr)> handler);

 private:
  void Announce() override { Wake(); }
  void Record(std::exception_ptr error);

  mutable std::mutex mutex_;
  std::vector<std::string> exceptions_;
  std::function<void(std::exception_ptr)> exceptionHandler_;
};

}  // namespace ui::headless
