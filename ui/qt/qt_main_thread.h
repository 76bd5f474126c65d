// The UI-thread services on Qt: hand-overs and sent messages wait in one
// queue that the GUI thread drains when a posted event reaches its receiver
// object (in the main loop and in every modal loop), or directly while it
// waits in WaitServing.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

#include "cport/main_thread.h"

class QObject;

namespace ui::qt {

class QtMainThread : public cport::MainThread {
 public:
  // On the GUI thread, with the QApplication in place. `display` is the
  // standard exception display (HandleException and escaped posts).
  explicit QtMainThread(std::function<void(std::exception_ptr)> display);
  // Fails the hand-overs still waiting (their callers get an exception),
  // releases waiting senders with 0 and drops what was posted.
  ~QtMainThread() override;
  QtMainThread(const QtMainThread&) = delete;
  QtMainThread& operator=(const QtMainThread&) = delete;

  bool IsMainThread() const override;
  // From the GUI thread the work runs at once.
  void Synchronize(const std::function<void()>& work) override;
  std::unique_ptr<cport::HiddenReceiver> CreateReceiver(cport::ReceiverProc proc) override;
  void WaitServing(const std::function<bool()>& done) override;
  void WakeWaiter() override;
  void Post(std::function<void()> work) override;
  void HandleException(std::exception_ptr error) override;

  // Hand-overs and sent messages queued and not yet taken up.
  size_t PendingRequests() const;

  struct Shared;  // the queue; outlives the object while callers wait

 private:
  std::shared_ptr<Shared> shared_;
  std::function<void(std::exception_ptr)> display_;
};

}  // namespace ui::qt
