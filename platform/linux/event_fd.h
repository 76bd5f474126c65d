// An eventfd used as a flag that wakes an epoll set or a poll: raised by one
// thread, seen as readable by another, and cleared by the one that saw it.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace platform_linux {

// A non-blocking eventfd, or -1 with errno set.
inline int CreateEventFd() { return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

// Makes `eventFd` readable (adds one to its counter). A counter at its
// maximum is readable already, so the failed write loses nothing.
inline void RaiseEventFd(int eventFd) {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(eventFd, &one, sizeof one);
}

// Makes `eventFd` unreadable again (reads its counter back to zero); nothing
// happens when it was not raised.
inline void ClearEventFd(int eventFd) {
  uint64_t value;
  [[maybe_unused]] const ssize_t n = read(eventFd, &value, sizeof value);
}

}  // namespace platform_linux
