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
// writes on its own thread).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>

namespace platform_linux {

class FileNameWatch {
 public:
  using Clock = std::chrono::steady_clock;
  // The longest a file streams without a full look.
  static constexpr Clock::duration kFullLookEvery = std::chrono::seconds(1);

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
    Clock::time_point lastLook{};
  };

  // Whether the instance may hold news for a check on this thread: on a
  // thread without a wait set, always. Joins this thread's set on the first
  // call there.
  bool MayHaveNewsLocked();
  // Reads every event the instance holds into the files' `changed`.
  void CollectLocked();
  void MarkChangedLocked(Watched& file);
  void ForgetWatchLocked(int wd);

  // Its place in every thread's wait set (ThreadWaitSet::MemberOf).
  const uint64_t id_;
  std::mutex mutex_;
  int inotify_ = -1;  // opened with the first file
  bool unavailable_ = false;
  std::map<int, Watched> files_;
  // Files whose `changed` is set: while none is, a check before a write on
  // a thread whose wait brought nothing new needs no lock.
  std::atomic<int> changed_{0};
};

}  // namespace platform_linux
