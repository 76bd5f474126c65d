#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "view/platform.h"

namespace view {

struct ChangeWatch::State {
  int fd = -1;
};

ChangeWatch::ChangeWatch() : state_(std::make_unique<State>()) {
  state_->fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
}

ChangeWatch::~ChangeWatch() {
  if (state_->fd >= 0) ::close(state_->fd);
}

bool ChangeWatch::Watch(const std::string& folder, std::string& why) {
  if (state_->fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  const uint32_t mask = IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                        IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
  if (::inotify_add_watch(state_->fd, folder.c_str(), mask) < 0) {
    why = std::strerror(errno);
    return false;
  }
  return true;
}

void ChangeWatch::Wait() {
  pollfd p{state_->fd, POLLIN, 0};
  while (::poll(&p, 1, 1000) < 0 && errno == EINTR) {}
  // Every notice so far is taken: the caller looks at the files themselves.
  alignas(inotify_event) char buffer[16 * 1024];
  while (::read(state_->fd, buffer, sizeof buffer) > 0) {}
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat s {};
  if (::stat(path.c_str(), &s) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(s.st_dev), static_cast<uint64_t>(s.st_ino)};
}

void UseBinaryOutput() {}

}  // namespace view
