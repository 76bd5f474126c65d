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
// Safe to call from several threads at once (each session of the recorder
// writes on its own thread).
#pragma once

#include <chrono>
#include <map>
#include <mutex>

namespace platform_linux {

class FileNameWatch {
 public:
  using Clock = std::chrono::steady_clock;
  // The longest a file streams without a full look.
  static constexpr Clock::duration kFullLookEvery = std::chrono::seconds(1);

  FileNameWatch() = default;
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

 private:
  struct Watched {
    int wd = -1;  // -1: not watched
    bool changed = true;
    Clock::time_point lastLook{};
  };

  // Reads every event the instance holds into the files' `changed`.
  void CollectLocked();
  void ForgetWatchLocked(int wd);

  std::mutex mutex_;
  int inotify_ = -1;  // opened with the first file
  bool unavailable_ = false;
  std::map<int, Watched> files_;
};

}  // namespace platform_linux
