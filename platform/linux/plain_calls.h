// read, write and epoll_wait without the C library's cancellation
// bookkeeping, for the calls every arrival makes. No thread of this program
// is ever cancelled, and for a small arrival that bookkeeping costs more
// user-mode instructions than the rest of the wrapper (bench/arrival_cost.cpp).
// Results and errno as from the C library's calls.
#pragma once

#include <sys/epoll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>

namespace platform_linux {

inline ssize_t PlainRead(int fd, void* buffer, size_t count) {
  return static_cast<ssize_t>(syscall(SYS_read, fd, buffer, count));
}

inline ssize_t PlainWrite(int fd, const void* buffer, size_t count) {
  return static_cast<ssize_t>(syscall(SYS_write, fd, buffer, count));
}

// epoll_pwait with no signal mask is epoll_wait, and exists on every
// architecture (aarch64 has no epoll_wait call).
inline int PlainEpollWait(int epollFd, epoll_event* events, int maxEvents, int timeoutMs) {
  return static_cast<int>(
      syscall(SYS_epoll_pwait, epollFd, events, maxEvents, timeoutMs, nullptr, _NSIG / 8));
}

}  // namespace platform_linux
