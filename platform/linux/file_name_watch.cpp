#include "platform/linux/file_name_watch.h"

#include <sys/inotify.h>
#include <time.h>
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

FileNameWatch::FileNameWatch()
    : id_(ThreadWaitSet::NewUserId()), chunks_(std::make_unique<std::atomic<Slot*>[]>(kChunks)) {}

FileNameWatch::~FileNameWatch() {
  if (inotify_ >= 0) ::close(inotify_);
  for (int i = 0; i < kChunks; ++i) delete[] chunks_[i].load(std::memory_order_relaxed);
}

int64_t FileNameWatch::Now() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

FileNameWatch::Slot* FileNameWatch::SlotOf(int fd) const {
  if (fd < 0 || fd >= kChunks * kSlotsPerChunk) return nullptr;
  Slot* chunk = chunks_[fd / kSlotsPerChunk].load(std::memory_order_acquire);
  return chunk == nullptr ? nullptr : &chunk[fd % kSlotsPerChunk];
}

FileNameWatch::Slot* FileNameWatch::MakeSlotLocked(int fd) {
  if (fd < 0 || fd >= kChunks * kSlotsPerChunk) return nullptr;
  std::atomic<Slot*>& chunk = chunks_[fd / kSlotsPerChunk];
  // Made once and kept to the end: a reader without the lock may hold it.
  if (chunk.load(std::memory_order_relaxed) == nullptr)
    chunk.store(new Slot[kSlotsPerChunk], std::memory_order_release);
  return SlotOf(fd);
}

void FileNameWatch::PublishLocked(int fd, const Watched& file) {
  if (Slot* slot = SlotOf(fd)) {
    const bool quiet = file.wd >= 0 && !file.changed;
    slot->nextLook.store(quiet ? file.nextLook : 0, std::memory_order_release);
  }
}

void FileNameWatch::Add(int fd) {
  std::lock_guard lock(mutex_);
  MakeSlotLocked(fd);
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
  PublishLocked(fd, file);
}

void FileNameWatch::Remove(int fd) {
  std::lock_guard lock(mutex_);
  const auto it = files_.find(fd);
  if (it == files_.end()) return;
  const int wd = it->second.wd;
  if (it->second.changed) changed_.fetch_sub(1, std::memory_order_relaxed);
  if (Slot* slot = SlotOf(fd)) slot->nextLook.store(0, std::memory_order_release);
  files_.erase(it);
  if (wd >= 0) ForgetWatchLocked(wd);
}

bool FileNameWatch::NeedsLook(int fd) {
  ThreadWaitSet* set = ThreadWaitSet::OfThisThread();
  // The window's thread reads the instance every time; so does a thread
  // whose set does not hold it yet.
  ThreadWaitSet::Member* member = set == nullptr ? nullptr : &set->MemberOf(id_);
  if (member == nullptr || !member->joined) {
    std::lock_guard lock(mutex_);
    return NeedsLookLocked(fd, News::kAsk);
  }
  if (set->MayBeReady(*member)) {
    std::lock_guard lock(mutex_);
    return NeedsLookLocked(fd, News::kSome);
  }
  // The common case: the wait brought nothing, no events are being read
  // elsewhere, and the file's full look is not due.
  if (collecting_.load(std::memory_order_acquire) == 0) {
    if (const Slot* slot = SlotOf(fd)) {
      const int64_t nextLook = slot->nextLook.load(std::memory_order_acquire);
      if (nextLook != 0 && Now() < nextLook) return false;
    }
  }
  std::lock_guard lock(mutex_);
  return NeedsLookLocked(fd, News::kNone);
}

bool FileNameWatch::NeedsLookLocked(int fd, News news) {
  // What the wait brought is read whichever file asks: it is taken now.
  if (news == News::kSome && inotify_ >= 0) CollectLocked();
  const auto it = files_.find(fd);
  if (it == files_.end()) return true;
  Watched& file = it->second;
  if (news == News::kAsk && file.wd >= 0 && !file.changed && MayHaveNewsLocked())
    CollectLocked();
  const int64_t now = Now();
  if (file.wd >= 0 && !file.changed && now < file.nextLook) return false;
  if (file.changed) changed_.fetch_sub(1, std::memory_order_relaxed);
  file.changed = false;
  file.nextLook = now + kFullLookEvery.count();
  PublishLocked(fd, file);
  return true;
}

bool FileNameWatch::ToldOfChange(int fd) {
  ThreadWaitSet* set = ThreadWaitSet::OfThisThread();
  if (set == nullptr) return false;
  // The common case, without a lock: the thread's wait brought nothing new,
  // no other thread is reading the instance's events (it may have taken this
  // thread's news off the instance: looked at first, so that a read that
  // has ended shows its marks), and no file is marked.
  ThreadWaitSet::Member& member = set->MemberOf(id_);
  const bool fresh = set->MayBeReady(member);
  if (!fresh && collecting_.load(std::memory_order_acquire) == 0 &&
      changed_.load(std::memory_order_relaxed) == 0)
    return false;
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
  it->second.nextLook = Now() + kFullLookEvery.count();
  PublishLocked(fd, it->second);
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

void FileNameWatch::MarkChangedLocked(int fd, Watched& file) {
  if (!file.changed) changed_.fetch_add(1, std::memory_order_relaxed);
  file.changed = true;
  PublishLocked(fd, file);
}

void FileNameWatch::CollectLocked() {
  // Raised before the read takes the events off the instance, lowered once
  // they are marked.
  collecting_.fetch_add(1);
  CollectEventsLocked();
  collecting_.fetch_sub(1, std::memory_order_release);
}

void FileNameWatch::CollectEventsLocked() {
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
        MarkChangedLocked(fd, file);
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
