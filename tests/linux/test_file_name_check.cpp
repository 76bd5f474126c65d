// The capture file's name check on Linux where the window's and the
// recorder's tests do not reach: one file open twice, and a file opened
// outside the file system.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/linux/linux_file_system.h"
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

}  // namespace
