#include "recorder/terminal_mirror.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace recorder {

bool TerminalMirror::Write(std::string_view text) {
  int idle = 0;
  while (!text.empty()) {
    // The descriptor is shared with the shell: it stays blocking, and a
    // write waits only for room poll has seen, at most PIPE_BUF at a time.
    pollfd ready{fd_, POLLOUT, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(kLookEvery.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) return false;
    if (polled == 0) {
      if (ending_.load() && ++idle >= kIdleLooksAtEnd) return false;
      continue;
    }
    if ((ready.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    const ssize_t n = ::write(fd_, text.data(), std::min<std::size_t>(text.size(), PIPE_BUF));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
    idle = 0;
  }
  return true;
}

// The writes wait for the terminal at most kLookEvery at a time and give up
// themselves once it has taken nothing for long enough.
void TerminalMirror::EndMirror() { mirror_.reset(); }

}  // namespace recorder
