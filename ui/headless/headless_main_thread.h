// The UI-thread services without a window system: the thread that creates the
// object is the UI thread, and it serves other threads only when it pumps
// (Pump, PumpUntil, a modal loop of the headless toolkit) or waits
// (WaitServing). For tests and the headless toolkit.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cport/main_thread.h"

namespace ui::headless {

class HeadlessMainThread : public cport::MainThread {
 public:
  HeadlessMainThread();
  // Fails the hand-overs and messages still waiting and drops the posts.
  ~HeadlessMainThread() override;
  HeadlessMainThread(const HeadlessMainThread&) = delete;
  HeadlessMainThread& operator=(const HeadlessMainThread&) = delete;

  bool IsMainThread() const override;
  // From the UI thread the work runs at once.
  void Synchronize(const std::function<void()>& work) override;
  std::unique_ptr<cport::HiddenReceiver> CreateReceiver(cport::ReceiverProc proc) override;
  // `done` is asked on the UI thread between the requests it serves.
  void WaitServing(const std::function<bool()>& done) override;
  void WakeWaiter() override;
  void Post(std::function<void()> work) override;
  // Records the message and calls the exception handler, if one is set.
  void HandleException(std::exception_ptr error) override;

  // UI thread: runs the queued hand-overs, sent messages and posts, and what
  // they queue meanwhile, until nothing is left; returns how many ran. An
  // exception escaping a post goes to HandleException.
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
  size_t PendingPosts() const;
  size_t PendingRequests() const;

 private:
  struct Receiver;
  struct Request;
  class Context;
  class ReceiverHandle;

  // Runs one request on the UI thread, without the lock.
  void Serve(const std::shared_ptr<Request>& request);
  void Complete(Request& request, intptr_t result);
  void ReceiverGone(Receiver& receiver);
  intptr_t SendFrom(const std::shared_ptr<Receiver>& receiver, const cport::WindowMessage& message);

  const std::thread::id uiThread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Request>> requests_;  // hand-overs and sent messages
  // Requests and posts carry their place in the order of arrival: Pump runs
  // both in that order, so a stream of hand-overs cannot starve a post.
  std::deque<std::pair<uint64_t, std::function<void()>>> posts_;
  uint64_t nextSeq_ = 0;
  uint64_t wakes_ = 0;
  int waitingSenders_ = 0;  // threads inside Synchronize or Send
  bool shuttingDown_ = false;
  std::vector<std::string> exceptions_;
  std::function<void(std::exception_ptr)> exceptionHandler_;
};

}  // namespace ui::headless
