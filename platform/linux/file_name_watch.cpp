#include "platform/linux/file_name_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/linux/thread_wait_set.h"

namespace platform_linux {

namespace {

// Every change that can leave an open file without its name: the link count
// (an unlink, a rename over it) counts as an attribute change.
constexpr uint32_t kNameChanges = IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;

}  // namespace

FileNameWatch::FileNameWatch() : id_(ThreadWaitSet::NewUserId()) {}

FileNameWatch::~FileNameWatch() {
  if (inotify_ >= 0) ::close(inotify_);
}

void FileNameWatch::Add(int fd) {
  std::lock_guard lock(mutex_);
  const auto [it, added] = files_.try_emplace(fd);
  Watched& file = it->second;
  // A new file is looked at first (`changed`).
  if (added || !file.changed) changed_.fetch_add(1, std::memory_order_relaxed);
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
  if (it->second.changed) changed_.fetch_sub(1, std::memory_order_relaxed);
  files_.erase(it);
  if (wd >= 0) ForgetWatchLocked(wd);
}

bool FileNameWatch::NeedsLook(int fd) {
  std::lock_guard lock(mutex_);
  const auto it = files_.find(fd);
  if (it == files_.end()) return true;
  Watched& file = it->second;
  if (file.wd >= 0 && !file.changed && MayHaveNewsLocked()) CollectLocked();
  const Clock::time_point now = Clock::now();
  if (file.wd >= 0 && !file.changed && now - file.lastLook < kFullLookEvery) return false;
  if (file.changed) changed_.fetch_sub(1, std::memory_order_relaxed);
  file.changed = false;
  file.lastLook = now;
  return true;
}

bool FileNameWatch::ToldOfChange(int fd) {
  ThreadWaitSet* set = ThreadWaitSet::OfThisThread();
  if (set == nullptr) return false;
  // The common case, without a lock: the thread's wait brought nothing new
  // and no file is marked.
  ThreadWaitSet::Member& member = set->MemberOf(id_);
  const bool fresh = set->MayBeReady(member);
  if (!fresh && changed_.load(std::memory_order_relaxed) == 0) return false;
  std::lock_guard lock(mutex_);
  // What the wait brought is read whichever file asks: it is taken now.
  if (fresh && inotify_ >= 0) {
    set->Join(member, inotify_);
    CollectLocked();
  }
  const auto it = files_.find(fd);
  if (it == files_.end() || it->second.wd < 0 || !it->second.changed) return false;
  changed_.fetch_sub(1, std::memory_order_relaxed);
  it->second.changed = false;
  it->second.lastLook = Clock::now();
  return true;
}

bool FileNameWatch::MayHaveNewsLocked() {
  ThreadWaitSet* set = ThreadWaitSet::OfThisThread();
  if (set == nullptr) return true;
  ThreadWaitSet::Member& member = set->MemberOf(id_);
  // Joined first and read right after: what came before is read now, what
  // comes after wakes the set.
  if (!member.joined && !member.refused) {
    set->Join(member, inotify_);
    return true;
  }
  return set->MayBeReady(member);
}

void FileNameWatch::MarkChangedLocked(Watched& file) {
  if (!file.changed) changed_.fetch_add(1, std::memory_order_relaxed);
  file.changed = true;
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
        MarkChangedLocked(file);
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
