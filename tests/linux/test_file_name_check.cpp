// The capture file's name check on Linux where the window's and the
// recorder's tests do not reach: one file open twice, a file opened outside
// the file system, and the check on a thread whose epoll set is its wait set.
#include <fcntl.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/linux/event_fd.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/thread_wait_set.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"

namespace {

namespace fs = std::filesystem;

class FileNameCheck : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_ / name; }

  test_support::TempFolder folder_;
  platform_linux::LinuxFileSystem files_;
};

// Two descriptors of one file share its watch: closing one leaves the other
// told of the file's deletion at once.
TEST_F(FileNameCheck, ClosingOneOfTwoDescriptorsKeepsTheOtherWatched) {
  const std::string path = Path("log.bin");
  fileio::FileHandle first = fileio::kNoFile;
  fileio::FileHandle second = fileio::kNoFile;
  ASSERT_EQ(files_.CreateOrTruncate(path, first), 0);
  ASSERT_EQ(files_.CreateOrTruncate(path, second), 0);
  EXPECT_EQ(files_.CheckFileName(first, path), 0);
  EXPECT_EQ(files_.CheckFileName(second, path), 0);
  EXPECT_EQ(files_.CloseFile(first), 0);
  fs::remove(path);
  EXPECT_EQ(files_.CheckFileName(second, path), ENOENT);
  EXPECT_EQ(files_.CloseFile(second), 0);
}

// A file opened outside the file system (as the recorder opens its own) is
// looked at on every check until it is handed to the watch, and through the
// watch afterwards. A descriptor handed back and reused for another file
// keeps nothing of the old watch.
TEST_F(FileNameCheck, AFileOpenedElsewhereIsCheckedWithAndWithoutItsWatch) {
  for (const bool watched : {false, true}) {
    SCOPED_TRACE(watched ? "watched" : "not watched");
    const std::string path = Path(watched ? "watched.bin" : "plain.bin");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    if (watched) files_.WatchName(fd);
    EXPECT_EQ(files_.CheckFileName(fd, path), 0);
    EXPECT_EQ(files_.CheckFileName(fd, path), 0);
    fs::rename(path, path + ".old");
    ASSERT_TRUE(test_support::WriteWholeFile(path, "other"));
    // Renamed away and another file under the name: found at once either way.
    EXPECT_EQ(files_.CheckFileName(fd, path), ENOENT);
    if (watched) files_.UnwatchName(fd);
    ::close(fd);
  }
  // The same descriptor number, now another file: nothing of the old watch.
  const std::string path = Path("next.bin");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(files_.CheckFileName(fd, path), 0);
  fs::remove(path);
  EXPECT_EQ(files_.CheckFileName(fd, path), ENOENT);
  ::close(fd);
}

// A device's wait as the event thread makes it, on a real epoll set: an
// eventfd stands in for the tty, and each Arrival sleeps in epoll_wait until
// it is raised, as an arrival wakes the recorder's event thread.
class DeviceWait {
 public:
  explicit DeviceWait(uint64_t waiter = 1) : waiter_(waiter) {
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLET;
    ev.data.u32 = kLine;
    EXPECT_EQ(::epoll_ctl(epoll_, EPOLL_CTL_ADD, line_, &ev), 0);
  }
  ~DeviceWait() {
    ::close(line_);
    ::close(epoll_);
  }
  // A wait that sleeps until the line has news and returns with events.
  void Arrival() { Wait(true, true); }
  // A wait that returns at once, with bytes it had queued before (no sleep),
  // or one that ends without events (the port stopping, a hang-up).
  void WithoutSleep() { Wait(false, true); }
  void WithoutEvents() { Wait(true, false); }

 private:
  void Wait(bool sleep, bool withEvents) {
    platform_linux::ThreadWaitSet::BeginWait(epoll_, kSet, this, waiter_);
    if (sleep) {
      platform_linux::RaiseEventFd(line_);
      epoll_event ready[4];
      const int n = ::epoll_wait(epoll_, ready, 4, -1);
      ASSERT_GT(n, 0);
      platform_linux::ThreadWaitSet::Woke(ready, n);
      platform_linux::ClearEventFd(line_);
    }
    platform_linux::ThreadWaitSet::EndWait(withEvents);
  }

  static constexpr uint32_t kLine = 1, kSet = 2;
  const uint64_t waiter_;
  const int epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  const int line_ = platform_linux::CreateEventFd();
};

// Runs `body` on a thread of its own: a wait set is the thread's for its life.
void OnEventThread(const std::function<void()>& body) { std::thread(body).join(); }

// How a file loses its name: deleted, or another file renamed over it.
void TakeName(const std::string& path, bool replace) {
  if (replace) {
    ASSERT_TRUE(test_support::WriteWholeFile(path + ".new", "other"));
    fs::rename(path + ".new", path);
  } else {
    fs::remove(path);
  }
}

// On a thread with a wait set, a change made before the wait returned is
// known to the check before the write that follows it; one made while the
// arrival is handled is told by the next wait. Either way the writer learns
// of it before it writes once more.
TEST_F(FileNameCheck, OnAThreadWithAWaitSetTheWaitBringsTheChange) {
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "renamed over" : "deleted");
    OnEventThread([&] {
      DeviceWait wait;
      for (const bool duringArrival : {false, true}) {
        SCOPED_TRACE(duringArrival ? "during an arrival" : "between arrivals");
        const std::string path = Path(duringArrival ? "during.bin" : "between.bin");
        fileio::FileHandle file = fileio::kNoFile;
        ASSERT_EQ(files_.CreateOrTruncate(path, file), 0);
        wait.Arrival();
        EXPECT_EQ(files_.CheckFileNameBeforeWrite(file, path), 0);
        EXPECT_EQ(files_.CheckFileName(file, path), 0);
        if (duringArrival) {
          wait.Arrival();
          TakeName(path, replace);
          EXPECT_EQ(files_.CheckFileNameBeforeWrite(file, path), 0) << "told before the wait";
        } else {
          TakeName(path, replace);
        }
        wait.Arrival();
        EXPECT_EQ(files_.CheckFileNameBeforeWrite(file, path), ENOENT);
        EXPECT_EQ(files_.CloseFile(file), 0);
      }
    });
  }
}

// What the wait brought is read by whichever check comes first, for every
// file; the check after another file's write then finds the change without
// asking the system again.
TEST_F(FileNameCheck, AChangeReadForAnotherFileReachesItsCheckAfterTheWrite) {
  OnEventThread([&] {
    DeviceWait wait;
    const std::string kept = Path("kept.bin");
    const std::string lost = Path("lost.bin");
    fileio::FileHandle keptFile = fileio::kNoFile;
    fileio::FileHandle lostFile = fileio::kNoFile;
    ASSERT_EQ(files_.CreateOrTruncate(kept, keptFile), 0);
    ASSERT_EQ(files_.CreateOrTruncate(lost, lostFile), 0);
    wait.Arrival();
    EXPECT_EQ(files_.CheckFileName(keptFile, kept), 0);
    EXPECT_EQ(files_.CheckFileName(lostFile, lost), 0);
    fs::remove(lost);
    wait.Arrival();
    EXPECT_EQ(files_.CheckFileNameBeforeWrite(keptFile, kept), 0);
    EXPECT_EQ(files_.CheckFileName(lostFile, lost), ENOENT);
    EXPECT_EQ(files_.CloseFile(keptFile), 0);
    EXPECT_EQ(files_.CloseFile(lostFile), 0);
  });
}

// Where the wait tells nothing (it did not sleep, or it ended without
// events) or the thread has no wait set (the window's), the check asks the
// system as it always has: the change is found by the check after the write.
TEST_F(FileNameCheck, WhereTheWaitTellsNothingTheCheckAsksTheSystem) {
  const std::string path = Path("log.bin");
  const auto check = [&](const std::function<void()>& wait) {
    fileio::FileHandle file = fileio::kNoFile;
    ASSERT_EQ(files_.CreateOrTruncate(path, file), 0);
    wait();
    EXPECT_EQ(files_.CheckFileName(file, path), 0);
    wait();
    fs::remove(path);
    EXPECT_EQ(files_.CheckFileName(file, path), ENOENT);
    EXPECT_EQ(files_.CloseFile(file), 0);
  };
  OnEventThread([&] {
    DeviceWait device;
    device.Arrival();
    {
      SCOPED_TRACE("a wait without sleep");
      check([&] { device.WithoutSleep(); });
    }
    {
      SCOPED_TRACE("a wait without events");
      check([&] { device.WithoutEvents(); });
    }
  });
  SCOPED_TRACE("no wait set");
  check([] {});
  fileio::FileHandle file = fileio::kNoFile;
  ASSERT_EQ(files_.CreateOrTruncate(path, file), 0);
  fs::remove(path);
  EXPECT_EQ(files_.CheckFileNameBeforeWrite(file, path), 0) << "asked the system before a write";
  EXPECT_EQ(files_.CheckFileName(file, path), ENOENT);
  EXPECT_EQ(files_.CloseFile(file), 0);
}

// Two recordings, each on an event thread of its own, share the file
// system's watch, and a port opened again on the same thread brings a new
// set: each wait still brings the change of its own thread's file.
TEST_F(FileNameCheck, EveryThreadsWaitSetBringsItsChangesAndANewSetDoes) {
  fileio::FileHandle first = fileio::kNoFile;
  fileio::FileHandle second = fileio::kNoFile;
  ASSERT_EQ(files_.CreateOrTruncate(Path("first.bin"), first), 0);
  ASSERT_EQ(files_.CreateOrTruncate(Path("second.bin"), second), 0);
  // The file loses its name between two arrivals; the wait after it says so.
  const auto lose = [&](DeviceWait& wait, fileio::FileHandle file, const std::string& path) {
    wait.Arrival();
    EXPECT_EQ(files_.CheckFileNameBeforeWrite(file, path), 0);
    fs::remove(path);
    wait.Arrival();
    EXPECT_EQ(files_.CheckFileNameBeforeWrite(file, path), ENOENT);
  };
  std::thread other([&] {
    DeviceWait wait(2);
    lose(wait, second, Path("second.bin"));
  });
  OnEventThread([&] {
    {
      DeviceWait closed(3);
      closed.Arrival();
      EXPECT_EQ(files_.CheckFileName(first, Path("first.bin")), 0);
    }
    DeviceWait reopened(4);
    lose(reopened, first, Path("first.bin"));
  });
  other.join();
  EXPECT_EQ(files_.CloseFile(first), 0);
  EXPECT_EQ(files_.CloseFile(second), 0);
}

}  // namespace
