// Waits for modem input-line changes of a real UART on a thread of its own.
//
// A tty offers no readiness for line changes that epoll could watch, only
// TIOCMIWAIT, which blocks. So while the event mask asks for line events on
// a device that has lines, one thread sits in TIOCMIWAIT and writes an
// eventfd of the device's epoll set on each change; it never polls. TIOCMIWAIT
// returns on a change, on a hang-up and on a signal; Stop() ends it with a
// signal whose handler does nothing (installed once, without SA_RESTART).
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform_linux {

class ModemLineWatcher {
 public:
  // `lines`: TIOCM_CTS | TIOCM_DSR | TIOCM_RNG | TIOCM_CD, as wanted.
  ModemLineWatcher(int ttyFd, int notifyFd, unsigned lines);
  ~ModemLineWatcher();  // stops and joins

  ModemLineWatcher(const ModemLineWatcher&) = delete;
  ModemLineWatcher& operator=(const ModemLineWatcher&) = delete;

 private:
  void Run();

  const int ttyFd_;
  const int notifyFd_;
  const unsigned lines_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable exited_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace platform_linux
