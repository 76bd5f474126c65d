// Opening a file for writing on Linux as the recorder does: the three
// modes, targets that are no regular file (a FIFO, a device), and the rule
// for links in a sticky folder that every user may write.
#include <fcntl.h>
#include <sys/stat.h>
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
using fileio::WriteMode;

class FileOpening : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_ / name; }
  // Opens, writes `text` and closes; the open's error.
  fileio::OsError OpenAndWrite(const std::string& path, WriteMode mode, const std::string& text,
                               uint64_t& size) {
    fileio::FileHandle file = fileio::kNoFile;
    const fileio::OsError error = files_.OpenForWriting(path, mode, file, size);
    if (error != 0) return error;
    std::size_t written = 0;
    EXPECT_EQ(files_.WriteFile(file, text.data(), text.size(), written), 0);
    EXPECT_EQ(files_.FlushFile(file), 0);
    EXPECT_EQ(files_.CloseFile(file), 0);
    return 0;
  }

  test_support::TempFolder folder_;
  platform_linux::LinuxFileSystem files_;
};

TEST_F(FileOpening, EachModeWithAnExistingFileAMissingOneAndALinkOfThatName) {
  const struct {
    WriteMode mode;
    const char* what;
    fileio::OsError error;
    uint64_t size;
    const char* after;
  } cases[] = {
      {WriteMode::Truncate, "truncate", 0, 0, "new"},
      {WriteMode::Append, "append", 0, 3, "oldnew"},
      {WriteMode::CreateNew, "create new", EEXIST, 0, "old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Path("file.bin");
    ASSERT_TRUE(test_support::WriteWholeFile(path, "old"));
    uint64_t size = 99;
    EXPECT_EQ(OpenAndWrite(path, c.mode, "new", size), c.error);
    if (c.error == 0) {
      EXPECT_EQ(size, c.size);
    }
    EXPECT_EQ(test_support::ReadWholeFile(path), c.after);
    // A missing file is made in every mode.
    const std::string fresh =
        Path(std::string("fresh-") + std::to_string(static_cast<int>(c.mode)));
    EXPECT_EQ(OpenAndWrite(fresh, c.mode, "new", size), 0);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(test_support::ReadWholeFile(fresh), "new");
  }
  // Creating anew never follows a link, not even one that leads nowhere.
  fs::create_symlink(Path("nowhere"), Path("dangling"));
  uint64_t size = 0;
  EXPECT_EQ(OpenAndWrite(Path("dangling"), WriteMode::CreateNew, "x", size), EEXIST);
  EXPECT_FALSE(fs::exists(Path("nowhere")));
}

// A FIFO without a reader is refused at once instead of waited for; with
// one it is written, and neither it nor a device such as /dev/null has
// anything to sync.
TEST_F(FileOpening, AFifoAndADeviceAreOpenedWithoutWaitingAndNeedNoSync) {
  const std::string fifo = Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  fileio::FileHandle file = fileio::kNoFile;
  uint64_t size = 0;
  EXPECT_EQ(files_.OpenForWriting(fifo, WriteMode::Append, file, size), ENXIO);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(files_.OpenForWriting(fifo, WriteMode::Truncate, file, size), 0);
  std::size_t written = 0;
  EXPECT_EQ(files_.WriteFile(file, "abc", 3, written), 0);
  EXPECT_EQ(files_.FlushFile(file), 0);
  EXPECT_EQ(files_.CloseFile(file), 0);
  char buffer[8] = {};
  EXPECT_EQ(::read(reader, buffer, sizeof buffer), 3);
  ::close(reader);

  ASSERT_EQ(files_.OpenForWriting("/dev/null", WriteMode::Append, file, size), 0);
  EXPECT_EQ(files_.FlushFile(file), 0);
  EXPECT_EQ(files_.CloseFile(file), 0);
}

TEST_F(FileOpening, TwoNamesOfOneFileAreOneFile) {
  ASSERT_TRUE(test_support::WriteWholeFile(Path("a"), ""));
  ASSERT_TRUE(test_support::WriteWholeFile(Path("other"), ""));
  fs::create_hard_link(Path("a"), Path("hard"));
  fs::create_symlink(Path("a"), Path("soft"));
  fileio::FileHandle handles[4];
  uint64_t size = 0;
  const char* names[] = {"a", "hard", "soft", "other"};
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(files_.OpenForWriting(Path(names[i]), WriteMode::Append, handles[i], size), 0);
  EXPECT_TRUE(files_.SameFile(handles[0], handles[1]));
  EXPECT_TRUE(files_.SameFile(handles[0], handles[2]));
  EXPECT_FALSE(files_.SameFile(handles[0], handles[3]));
  fileio::FileHandle out = fileio::kNoFile;
  ASSERT_EQ(files_.OpenStandardOutput(out), 0);
  EXPECT_NE(out, STDOUT_FILENO);
  EXPECT_TRUE(files_.SameFile(out, STDOUT_FILENO));
  EXPECT_EQ(files_.CloseFile(out), 0);
  for (const fileio::FileHandle handle : handles) EXPECT_EQ(files_.CloseFile(handle), 0);
}

// A link another user planted in a sticky folder that everyone may write
// (/tmp) is not followed, whatever fs.protected_symlinks says; the caller's
// own link, and the other user's link in a folder of the caller's, are.
TEST_F(FileOpening, ALinkAnotherUserPlantedInAStickyFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a link to another user";
  constexpr uid_t kNobody = 65534;
  const std::string shared = Path("shared");
  const std::string own = Path("own");
  fs::create_directories(shared);
  fs::create_directories(own);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::string target = Path("target");
  ASSERT_TRUE(test_support::WriteWholeFile(target, "keep"));
  const auto link = [&](const std::string& folder, const char* name, uid_t owner) {
    const std::string path = folder + "/" + name;
    fs::create_symlink(target, path);
    EXPECT_EQ(::lchown(path.c_str(), owner, owner), 0);
    return path;
  };
  uint64_t size = 0;
  for (const WriteMode mode : {WriteMode::Append, WriteMode::Truncate}) {
    EXPECT_EQ(
        OpenAndWrite(link(shared, mode == WriteMode::Append ? "planted-a" : "planted-t", kNobody),
                     mode, "x", size),
        EACCES);
  }
  EXPECT_EQ(test_support::ReadWholeFile(target), "keep");
  EXPECT_EQ(OpenAndWrite(link(shared, "mine", 0), WriteMode::Append, "+", size), 0);
  EXPECT_EQ(OpenAndWrite(link(own, "theirs", kNobody), WriteMode::Append, "+", size), 0);
  EXPECT_EQ(test_support::ReadWholeFile(target), "keep++");
}

}  // namespace
