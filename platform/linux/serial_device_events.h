// What the event side of a serial device shares with its lifetime: the tags
// of its epoll set and its stop signal.
#pragma once

#include <atomic>
#include <cstdint>

#include "cport/device.h"

namespace platform_linux {

// Tags of the device's epoll set: which descriptor woke the wait.
enum : uint32_t {
  kWakeData = 1,  // bytes arrived, a read left bytes behind, or the line ended
  kWakeClose,     // Close began
  kWakeMask,      // the event mask changed during the wait
  kWakeModem,     // a modem input line changed
  kWakeStop,      // the event thread's stop signal
  kWakeTty,       // the tty has new bytes (edge-triggered), or hung up
  kWakeKick,      // (the reader's) the event thread left bytes in the tty to it
  kWakeWaitSet,   // what the thread's wait set holds (thread_wait_set.h)
};

// The event thread's stop signal: an eventfd in the device's epoll set.
class EventFdStopSignal final : public cport::StopSignal {
 public:
  // fd < 0: the eventfd could not be made (`error`); waits then fail.
  EventFdStopSignal(int fd, int error);
  ~EventFdStopSignal() override;
  void Set() override;
  int error() const { return error_; }
  bool IsSet() const { return set_.load(); }
  int fd() const { return fd_; }
  // Tells signals apart even when a new one reuses a closed one's descriptor.
  uint64_t id() const { return id_; }

 private:
  const int fd_;
  const int error_;
  const uint64_t id_;
  std::atomic<bool> set_{false};
};

}  // namespace platform_linux
