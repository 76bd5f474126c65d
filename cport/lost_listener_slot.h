// Where a driver's devices report that their device went away under an open
// handle (a tty hung up, a COM port lost). Shared by the driver and the
// devices it opened, so that a device that outlives its driver can still
// report.
#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace cport {

class LostListenerSlot {
 public:
  using Listener = std::function<void(const std::string& port)>;

  // Any thread; an empty listener stops the reports.
  void Set(Listener listener);
  // On the thread that noticed the loss; the listener runs without the lock.
  void Notify(const std::string& port);

 private:
  std::mutex mutex_;
  Listener listener_;
};

}  // namespace cport
