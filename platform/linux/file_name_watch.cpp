#include "platform/linux/file_name_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform_linux {

namespace {

// Every change that can leave an open file without its name: the link count
// (an unlink, a rename over it) counts as an attribute change.
constexpr uint32_t kNameChanges = IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;

}  // namespace

FileNameWatch::~FileNameWatch() {
  if (inotify_ >= 0) ::close(inotify_);
}

void FileNameWatch::Add(int fd) {
  std::lock_guard lock(mutex_);
  Watched& file = files_[fd];
  file = Watched{};
  if (inotify_ < 0 && !unavailable_) {
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    unavailable_ = inotify_ < 0;
  }
  if (inotify_ < 0) return;
  // By the descriptor, not the name: the file it watches is the one open,
  // whatever the name meanwhile points to.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  file.wd = ::inotify_add_watch(inotify_, self.c_str(), kNameChanges);
}

void FileNameWatch::Remove(int fd) {
  std::lock_guard lock(mutex_);
  const auto it = files_.find(fd);
  if (it == files_.end()) return;
  const int wd = it->second.wd;
  files_.erase(it);
  if (wd >= 0) ForgetWatchLocked(wd);
}

bool FileNameWatch::NeedsLook(int fd) {
  std::lock_guard lock(mutex_);
  const auto it = files_.find(fd);
  if (it == files_.end()) return true;
  Watched& file = it->second;
  if (file.wd >= 0 && !file.changed) CollectLocked();
  const Clock::time_point now = Clock::now();
  if (file.wd >= 0 && !file.changed && now - file.lastLook < kFullLookEvery) return false;
  file.changed = false;
  file.lastLook = now;
  return true;
}

void FileNameWatch::CollectLocked() {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      for (auto& [fd, file] : files_) {
        // An overflow may have dropped anybody's news.
        if (event->wd != file.wd && !(event->mask & IN_Q_OVERFLOW)) continue;
        file.changed = true;
        // The watch went with the file's last name or its file system.
        if (event->mask & IN_IGNORED) file.wd = -1;
      }
    }
  }
}

void FileNameWatch::ForgetWatchLocked(int wd) {
  // Two descriptors of one file share its watch.
  for (const auto& entry : files_) {
    if (entry.second.wd == wd) return;
  }
  ::inotify_rm_watch(inotify_, wd);
}

}  // namespace platform_linux
