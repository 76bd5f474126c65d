// Whether an open file may have lost its name since it was last looked at.
//
// Looking (an fstat of the file and a stat of its name) costs two system
// calls and a walk of the path, on every write into a file that streams in
// small pieces. An inotify watch on the file tells of every change that can
// take a name from it (its last link gone, itself moved or renamed over,
// its file system gone) for one read that usually finds nothing. A change
// the file is not told of, a folder above it moved and another file put
// under the old name, is found by a full look at least once a second: the
// file then keeps what is written under its new name, so nothing is lost
// meanwhile.
//
// On a thread with a wait set (thread_wait_set.h: the recorder's event
// thread, which writes where it waits for the port) the instance joins the
// set once and is read only when the thread's wait returned it ready, or
// when the wait tells nothing; the check costs no system call otherwise.
// The kernel queues the event and wakes the set in the unlink or rename
// itself, so a change made before the wait returned is seen by the checks
// that follow it, and one made while the thread handles what the wait
// returned by those after the next wait. On any other thread (the window's)
// every check reads the instance.
//
// Safe to call from several threads at once (each session of the recorder
// writes on its own thread). The check after a write on a thread with a wait
// set takes no lock while nothing is marked or being read: each file's next
// full look sits in a slot indexed by its descriptor, which a reader finds
// without the table of watched files.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace platform_linux {

class FileNameWatch {
 public:
  // The longest a file streams without a full look.
  static constexpr std::chrono::nanoseconds kFullLookEvery = std::chrono::seconds(1);

  FileNameWatch();
  ~FileNameWatch();
  FileNameWatch(const FileNameWatch&) = delete;
  FileNameWatch& operator=(const FileNameWatch&) = delete;

  // Starts watching the open regular file `fd`. Without inotify (no instance
  // or watch left to this user), the file is simply looked at on every call.
  void Add(int fd);
  // Forgets `fd`, before it is closed.
  void Remove(int fd);
  // True when `fd` needs a full look now: it is not watched, it was told of
  // a change, or its last full look is too old. The caller looks at once;
  // the next call counts from now.
  bool NeedsLook(int fd);
  // True when `fd` is known to need a full look without asking the system
  // now: the thread's wait set brought word of a change. False on a thread
  // without a wait set, and for a file that is not watched; NeedsLook after
  // the write asks for them. The look counts as NeedsLook's would.
  bool ToldOfChange(int fd);

 private:
  struct Watched {
    int wd = -1;  // -1: not watched
    bool changed = true;
    int64_t nextLook = 0;  // Now()'s count when a full look is due
  };
  // What a check without the lock reads of a descriptor: when its next full
  // look is due, or 0 when the table must be asked (not watched, marked, or
  // not this slot's file any more).
  struct Slot {
    std::atomic<int64_t> nextLook{0};
  };
  static constexpr int kSlotsPerChunk = 256;
  static constexpr int kChunks = 256;  // descriptors beyond always take the lock

  // A clock coarse enough to cost no system call, fine enough for a deadline
  // a second away; in nanoseconds.
  static int64_t Now();
  // The slot of `fd`, or nullptr when it has none yet (or can have none).
  Slot* SlotOf(int fd) const;
  // Makes it; with the lock held.
  Slot* MakeSlotLocked(int fd);
  // Keeps the slot of `fd` in step with its entry.
  void PublishLocked(int fd, const Watched& file);

  // What NeedsLook learnt of this thread's wait set before the lock: to be
  // asked still, news, or none.
  enum class News { kAsk, kSome, kNone };
  bool NeedsLookLocked(int fd, News news);
  // Whether the instance may hold news for a check on this thread: on a
  // thread without a wait set, always. Joins this thread's set on the first
  // call there.
  bool MayHaveNewsLocked();
  // Reads every event the instance holds into the files' `changed`.
  void CollectLocked();
  void CollectEventsLocked();
  void MarkChangedLocked(int fd, Watched& file);
  void ForgetWatchLocked(int wd);

  // Its place in every thread's wait set (ThreadWaitSet::MemberOf).
  const uint64_t id_;
  std::mutex mutex_;
  int inotify_ = -1;  // opened with the first file
  bool unavailable_ = false;
  std::map<int, Watched> files_;
  std::unique_ptr<std::atomic<Slot*>[]> chunks_;
  // Set while events are being read: a check without the lock then waits
  // for what they mark.
  std::atomic<int> collecting_{0};
  // Files whose `changed` is set: while none is, a check before a write on
  // a thread whose wait brought nothing new needs no lock.
  std::atomic<int> changed_{0};
};

}  // namespace platform_linux
