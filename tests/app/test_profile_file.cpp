// The profile file on real files in a temporary folder.
#include "app/profile_file.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <sstream>

#include <gtest/gtest.h>

#include "support/app_fixture.h"

namespace {

namespace fs = std::filesystem;
using app::TProfileFile;

class ProfileFileTest : public ::testing::Test {
 protected:
  // The file's text, in the platform's code page on disk (UTF-8 on Linux,
  // the ANSI code page on Windows).
  void Put(const std::string& text) { app::test::WriteWholeFile(path_, fs_.TextToDisk(text)); }
  std::string Get() const { return fs_.TextFromDisk(app::test::ReadWholeFile(path_)); }
  // Names in the folder other than the file itself (temporaries left behind).
  std::vector<std::string> Strays() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.path() != path_) names.push_back(entry.path().filename().string());
    }
    return names;
  }

#ifndef _WIN32
  // Runs `body` in a child process; returns its exit code. With `asUser` the
  // child gives up root's right to write everything, so that permissions
  // apply as they do to an ordinary user (the folder becomes that user's).
  int InChild(const std::function<int()>& body, bool asUser) {
    if (asUser) {
      EXPECT_EQ(::chown(dir_.c_str(), 65534, 65534), 0);
    }
    const pid_t child = ::fork();
    if (child == 0) {
      if (asUser && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        ::_exit(100);
      }
      ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
  }
  int AsUser(const std::function<int()>& body) { return InChild(body, true); }

#endif

  // Whether WriteString raised the write error naming the file.
  int WriteFails(const std::string& value) {
    TProfileFile file(fs_, path_);
    try {
      file.WriteString("General", "Port", value);
      return 1;
    } catch (const app::EProfileFileError& e) {
      return e.what() == "nach " + path_ + " kann nicht geschrieben werden" ? 0 : 2;
    }
  }

  app::test::PlatformFileSystem fs_;
  app::test::TempFolder folder_;
  const std::string dir_ = folder_.Path();
  const std::string path_ = app::test::JoinPath(dir_, "Test.ini");
};

struct ReadCase {
  const char* name;
  const char* text;
  const char* section;
  const char* key;
  const char* expected;  // "<default>" when the read gives the default
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

const ReadCase kReadCases[] = {
    {"plain", "[General]\r\nPort=COM3\r\n", "General", "Port", "COM3"},
    {"blanks around", "[General]\r\n  Port \t=  COM3 \t\r\n", "General", "Port", "COM3"},
    {"inner blanks kept", "[General]\r\nFilename= a  b \r\n", "General", "Filename", "a  b"},
    {"double quotes", "[General]\r\nPort=\" COM3 \"\r\n", "General", "Port", " COM3 "},
    {"single quotes", "[General]\r\nPort='x'\r\n", "General", "Port", "x"},
    {"one pair only", "[General]\r\nPort=\"\"x\"\"\r\n", "General", "Port", "\"x\""},
    {"unmatched quotes", "[General]\r\nPort=\"x'\r\n", "General", "Port", "\"x'"},
    {"lone quote", "[General]\r\nPort=\"\r\n", "General", "Port", "\""},
    {"empty quotes", "[General]\r\nPort=\"\"\r\n", "General", "Port", ""},
    {"first equals sign", "[General]\r\nPort=a=b\r\n", "General", "Port", "a=b"},
    {"names ignore case", "[general]\r\nPORT=com2\r\n", "GENERAL", "port", "com2"},
    {"blanks in header", "  [ General ]  \r\nPort=1\r\n", "General", "Port", "1"},
    {"LF lines", "[General]\nPort=COM3\nBaudrate=9600\n", "General", "Baudrate", "9600"},
    {"CR lines", "[General]\rPort=COM3\rBaudrate=9600\r", "General", "Baudrate", "9600"},
    {"mixed line ends", "[Other]\rPort=1\n[General]\r\nPort=2\rBaudrate=3", "General", "Port", "2"},
#ifndef _WIN32
    // UTF-8 on disk: bytes that are none come back as they are.
    {"bytes that are not UTF-8", "[General]\r\nFilename=/d/M\xfcller\x80.bin\r\n", "General",
     "Filename", "/d/M\xfcller\x80.bin"},
#endif
    {"no final line end", "[General]\r\nPort=COM3", "General", "Port", "COM3"},
    {"byte order mark", "\xEF\xBB\xBF[General]\r\nPort=COM3\r\n", "General", "Port", "COM3"},
    {"first duplicate key", "[General]\r\nPort=A\r\nPort=B\r\n", "General", "Port", "A"},
    {"first duplicate section", "[General]\r\nPort=A\r\n[General]\r\nPort=B\r\n", "General", "Port",
     "A"},
    {"key without value", "[General]\r\nPort\r\n", "General", "Port", ""},
    {"missing key", "[General]\r\nBaudrate=1\r\n", "General", "Port", "<default>"},
    {"missing section", "[Other]\r\nPort=1\r\n", "General", "Port", "<default>"},
    {"key of the next section", "[General]\r\n[Other]\r\nPort=1\r\n", "General", "Port",
     "<default>"},
    {"key before any section", "Port=1\r\n[General]\r\n", "General", "Port", "<default>"},
    {"comment is no key", "[General]\r\n;Port=1\r\n", "General", "Port", "<default>"},
    {"empty file", "", "General", "Port", "<default>"},
};

class ReadTable : public ProfileFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadTable, ReadsAsHandEditedFilesExpect) {
  const ReadCase& c = GetParam();
  Put(c.text);
  TProfileFile file(fs_, path_);
  EXPECT_EQ(file.ReadString(c.section, c.key, "<default>"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadTable, ::testing::ValuesIn(kReadCases), [](const auto& info) {
  std::string n = info.param.name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

TEST_F(ProfileFileTest, MissingOrUnreadableFileGivesTheDefault) {
  TProfileFile missing(fs_, path_);
  EXPECT_EQ(missing.ReadString("General", "Port", "d"), "d");
  TProfileFile folder(fs_, dir_);
  EXPECT_EQ(folder.ReadString("General", "Port", "d"), "d");
  EXPECT_TRUE(Strays().empty()) << "a read creates nothing";
}

TEST_F(ProfileFileTest, LongValuesAreCutTo2047Characters) {
  const std::string exact(2047, 'a');
  const std::string longer = std::string(2047, 'b') + "cdef";
  // Two-byte characters: the cut counts characters, never splits one.
  std::string umlauts;
  for (int i = 0; i < 2100; ++i) umlauts += "\xC3\xA4";
  Put("[General]\r\nA=" + exact + "\r\nB=" + longer + "\r\nC=\"" + longer + "\"\r\nD=" + umlauts +
      "\r\n");
  TProfileFile file(fs_, path_);
  EXPECT_EQ(file.ReadString("General", "A", ""), exact);
  EXPECT_EQ(file.ReadString("General", "B", ""), std::string(2047, 'b'));
  EXPECT_EQ(file.ReadString("General", "C", ""), std::string(2047, 'b')) << "unquoted, then cut";
  EXPECT_EQ(file.ReadString("General", "D", ""), umlauts.substr(0, 2 * 2047));
}

struct WriteCase {
  const char* name;
  std::optional<std::string> before;  // nullopt: no file
  const char* section;
  const char* key;
  const char* value;
  const char* after;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

const WriteCase kWriteCases[] = {
    {"creates the file", std::nullopt, "General", "Port", "COM1", "[General]\r\nPort=COM1\r\n"},
    {"empty file", "", "General", "Port", "COM1", "[General]\r\nPort=COM1\r\n"},
    {"replaces in place",
     "; mine\r\n[User]\r\nx = "
     "1\r\n\r\n[General]\r\nPort=COM1\r\nBaudrate=9600\r\n\r\n[More]\r\ny=2\r\n",
     "General", "Port", "COM7",
     "; mine\r\n[User]\r\nx = "
     "1\r\n\r\n[General]\r\nPort=COM7\r\nBaudrate=9600\r\n\r\n[More]\r\ny=2\r\n"},
    {"keeps the spelling of the key", "[general]\r\n  port = COM1\r\n", "General", "Port", "COM2",
     "[general]\r\n  port =COM2\r\n"},
    {"value unchanged, no quotes added", "[General]\r\nPort=1\r\n", "General", "Port", "  a \"b\" ",
     "[General]\r\nPort=  a \"b\" \r\n"},
    {"empty value", "[General]\r\nPort=1\r\n", "General", "Port", "", "[General]\r\nPort=\r\n"},
    {"key without value", "[General]\r\nPort\r\n", "General", "Port", "COM1",
     "[General]\r\nPort=COM1\r\n"},
    {"adds a key after the section's last line", "[General]\r\nPort=COM1\r\n\r\n[Other]\r\nz=1\r\n",
     "General", "Filename", "x.bin",
     "[General]\r\nPort=COM1\r\nFilename=x.bin\r\n\r\n[Other]\r\nz=1\r\n"},
    {"adds a key to an empty section", "[General]\r\n", "General", "Port", "COM1",
     "[General]\r\nPort=COM1\r\n"},
    {"adds a section at the end", "[User]\r\nx=1", "General", "Port", "COM1",
     "[User]\r\nx=1\r\n\r\n[General]\r\nPort=COM1\r\n"},
    {"LF lines stay LF", "[User]\nx=1\n[General]\nPort=1\n", "General", "Port", "2",
     "[User]\nx=1\n[General]\nPort=2\n"},
    {"a new key takes the file's line end", "[General]\nPort=1\n\n[User]\r\nx=1\r\n", "General",
     "Baudrate", "2", "[General]\nPort=1\nBaudrate=2\n\n[User]\r\nx=1\r\n"},
    {"CR lines stay CR", "[User]\rx=1\r[General]\rPort=1\r", "General", "Port", "2",
     "[User]\rx=1\r[General]\rPort=2\r"},
    {"a new section takes CR", "[User]\rx=1", "General", "Port", "COM1",
     "[User]\rx=1\r\r[General]\rPort=COM1\r"},
    {"each line keeps its own end", "[General]\r\nA=1\nB=2\rC=3\r\n", "General", "B", "x",
     "[General]\r\nA=1\nB=x\rC=3\r\n"},
    {"an added CR line does not run into a blank LF line", "[General]\rPort=1\n\n[Other]\r",
     "General", "Baudrate", "2", "[General]\rPort=1\nBaudrate=2\r\n\n[Other]\r"},
    {"a last line without an end keeps none", "[General]\r\nPort=1", "General", "Port", "2",
     "[General]\r\nPort=2"},
#ifndef _WIN32
    {"bytes that are not UTF-8 are kept",
     "[General]\r\nFilename=/d/M\xfcller.bin\r\n[\xe4\xff]\r\n\x80=\xfe\r\n", "General", "Port",
     "COM1", "[General]\r\nFilename=/d/M\xfcller.bin\r\nPort=COM1\r\n[\xe4\xff]\r\n\x80=\xfe\r\n"},
#endif
    {"keeps a byte order mark", "\xEF\xBB\xBF[General]\r\nPort=1\r\n", "General", "Port", "2",
     "\xEF\xBB\xBF[General]\r\nPort=2\r\n"},
    {"a commented key is not replaced", "[General]\r\n;Port=1\r\n", "General", "Port", "2",
     "[General]\r\n;Port=1\r\nPort=2\r\n"},
};

class WriteTable : public ProfileFileTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteTable, ChangesOnlyTheKeysLine) {
  const WriteCase& c = GetParam();
  if (c.before) Put(*c.before);
  TProfileFile file(fs_, path_);
  file.WriteString(c.section, c.key, c.value);
  EXPECT_EQ(Get(), c.after);
  EXPECT_TRUE(Strays().empty()) << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteTable, ::testing::ValuesIn(kWriteCases), [](const auto& info) {
  std::string n = info.param.name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

TEST_F(ProfileFileTest, WrittenValuesReadBack) {
  TProfileFile file(fs_, path_);
  file.WriteString("General", "Port", "COM3");
  file.WriteString("General", "Baudrate", "19200");
  file.WriteString("General", "Filename", "  /tmp/x y.bin");
  EXPECT_EQ(Get(), "[General]\r\nPort=COM3\r\nBaudrate=19200\r\nFilename=  /tmp/x y.bin\r\n");
  EXPECT_EQ(file.ReadString("General", "Filename", ""), "/tmp/x y.bin") << "leading blanks go";
}

// Permissions, links and a full disk: POSIX cases run as another user or
// under a file-size limit. Windows has the read-only attribute.
#ifndef _WIN32
TEST_F(ProfileFileTest, KeepsPermissionsAndLinks) {
  Put("[General]\r\nPort=1\r\n");
  ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
  const std::string link = app::test::JoinPath(dir_, "Link.ini");
  fs::create_symlink(path_, link);
  TProfileFile file(fs_, link);
  file.WriteString("General", "Port", "2");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Get(), "[General]\r\nPort=2\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// No write permission bit at all is this platform's read-only attribute:
// refused for root as well, whom the permissions do not stop otherwise.
TEST_F(ProfileFileTest, ReadOnlyFileIsAFailureAndStaysUnchanged) {
  const std::string before = "[User]\r\nkeep=me\r\n[General]\r\nPort=COM1\r\n";
  for (const mode_t mode : {0444, 0400, 0550}) {
    for (const bool asUser : {false, true}) {
      if (asUser && ::geteuid() != 0) continue;  // needs root to become another user
      SCOPED_TRACE(std::to_string(mode) + (asUser ? " as an ordinary user" : " as root"));
      ::chmod(path_.c_str(), 0644);
      Put(before);
      if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path_.c_str(), 65534, 65534), 0);
      }
      ASSERT_EQ(::chmod(path_.c_str(), mode), 0);
      EXPECT_EQ(InChild([&] { return WriteFails("COM2"); }, asUser), 0)
          << "1 no error, 2 wrong message";
      EXPECT_EQ(Get(), before);
      EXPECT_TRUE(Strays().empty());
    }
  }
}

// A folder that takes no new file, with a settings file that its user may
// write (a shared or administered install): the file is written in place,
// whole, and keeps its inode, owner and permissions. A missing file is not
// created there.
TEST_F(ProfileFileTest, ReadOnlyFolderWritesAWritableFileInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the case as another user";
  Put("[User]\nkeep=me\n[General]\nPort=COM1\n");
  ASSERT_EQ(::chown(path_.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
  struct stat old {};
  ASSERT_EQ(::stat(path_.c_str(), &old), 0);
  const int code = AsUser([&] {
    if (::chmod(dir_.c_str(), 0555) != 0) return 3;
    TProfileFile file(fs_, path_);
    try {
      file.WriteString("General", "Port", "COM2");                     // as long
      file.WriteString("General", "Filename", "/daten/lang/neu.bin");  // longer
      file.WriteString("General", "Port", "");                         // shorter
    } catch (const app::EProfileFileError&) {
      return 1;
    }
    return 0;
  });
  EXPECT_EQ(code, 0) << "1 refused, 3 chmod";
  EXPECT_EQ(Get(), "[User]\nkeep=me\n[General]\nPort=\nFilename=/daten/lang/neu.bin\n");
  struct stat now {};
  ASSERT_EQ(::stat(path_.c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, old.st_ino) << "the same file, written in place";
  EXPECT_EQ(now.st_mode & 07777, 0640u);
  EXPECT_EQ(now.st_uid, 65534u);
  EXPECT_TRUE(Strays().empty());

  ::unlink(path_.c_str());
  EXPECT_EQ(AsUser([&] { return WriteFails("COM2"); }), 0);
  EXPECT_FALSE(fs::exists(path_));
}

// The same, on a disk that fills up during the write: the file keeps its old
// bytes and its old length.
TEST_F(ProfileFileTest, FullDiskDuringAWriteInPlaceLeavesTheOldFileWhole) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the case as another user";
  const std::string before = "[General]\r\nPort=COM1\r\n";
  Put(before);
  ASSERT_EQ(::chown(path_.c_str(), 65534, 65534), 0);
  const int code = AsUser([&] {
    if (::chmod(dir_.c_str(), 0555) != 0) return 3;
    // Any file may grow to 64 bytes at most: the disk is full beyond.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64, 64};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    TProfileFile file(fs_, path_);
    try {
      file.WriteString("General", "Filename", std::string(100, 'f'));
      return 1;
    } catch (const app::EProfileFileError&) {
      return 0;
    }
  });
  EXPECT_EQ(code, 0) << "1 no error, 3 set-up";
  EXPECT_EQ(Get(), before);
}

TEST_F(ProfileFileTest, UnreadableFileIsNotReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the case as another user";
  const std::string before = "[User]\r\nkeep=me\r\n";
  Put(before);
  ASSERT_EQ(::chown(path_.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(path_.c_str(), 0200), 0);
  EXPECT_EQ(AsUser([&] { return WriteFails("COM2"); }), 0);
  EXPECT_EQ(Get(), before);
}

TEST_F(ProfileFileTest, FullDiskLeavesTheOldFileWhole) {
  const std::string before = "[User]\r\nkeep=" + std::string(200, 'k') + "\r\n";
  Put(before);
  // The child may write at most 64 bytes into any file: a disk that fills up
  // in the middle of the write.
  const int code = InChild(
      [&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, 64};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
        return WriteFails("COM2");
      },
      false);
  EXPECT_EQ(code, 0) << "1 no error, 2 wrong message, 3 setrlimit";
  EXPECT_EQ(Get(), before);
  EXPECT_TRUE(Strays().empty()) << "the temporary file is removed";
}

#else
TEST_F(ProfileFileTest, ReadOnlyFileIsAFailureAndStaysUnchanged) {
  const std::string before = "[User]\r\nkeep=me\r\n[General]\r\nPort=COM1\r\n";
  Put(before);
  fs::permissions(path_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_EQ(WriteFails("COM2"), 0) << "1 no error, 2 wrong message";
  fs::permissions(path_, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(Get(), before);
  EXPECT_TRUE(Strays().empty());
}

#endif
TEST_F(ProfileFileTest, FolderThatIsAFileIsAFailure) {
  Put("x");
  TProfileFile file(fs_, app::test::JoinPath(path_, "Sub.ini"));
  EXPECT_THROW(file.WriteString("General", "Port", "COM1"), app::EProfileFileError);
  EXPECT_EQ(Get(), "x");
}

// ------------------------------------------------------- not a regular file

#ifndef _WIN32

// Settings "files" that are no file: a FIFO, a socket, a device node, each
// in the file's place or at the end of a link. None is read (a FIFO would
// block, a device might never end) and none is ever replaced, removed or
// written into: a read gives the default and a write keeps nothing and is
// no failure, for root and for an ordinary user alike.
struct SpecialCase {
  const char* name;
  mode_t kind;  // S_IFIFO, S_IFSOCK or S_IFCHR
  bool linked;  // the file's name is a link to it
};

void PrintTo(const SpecialCase& c, std::ostream* os) { *os << c.name; }

const SpecialCase kSpecialCases[] = {
    {"Fifo", S_IFIFO, false},    {"LinkToFifo", S_IFIFO, true},
    {"Socket", S_IFSOCK, false}, {"LinkToSocket", S_IFSOCK, true},
    {"Device", S_IFCHR, false},  {"LinkToDevice", S_IFCHR, true},
};

class SpecialFiles : public ProfileFileTest, public ::testing::WithParamInterface<SpecialCase> {};

TEST_P(SpecialFiles, AreNeitherReadNorReplaced) {
  const SpecialCase& c = GetParam();
  if (c.kind == S_IFCHR && ::geteuid() != 0) GTEST_SKIP() << "needs root to make a device node";
  const std::string node = c.linked ? dir_ + "/node" : path_;
  int socketFd = -1;
  if (c.kind == S_IFSOCK) {
    socketFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(node.size(), sizeof address.sun_path);
    node.copy(address.sun_path, node.size());
    ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  } else {
    // The null device's numbers: nothing breaks if it is opened.
    ASSERT_EQ(::mknod(node.c_str(), c.kind | 0666, c.kind == S_IFCHR ? makedev(1, 3) : 0), 0);
  }
  if (c.linked) fs::create_symlink(node, path_);

  for (const bool asUser : {false, true}) {
    if (asUser && ::geteuid() != 0) continue;  // needs root to become another user
    SCOPED_TRACE(asUser ? "as an ordinary user" : "as root");
    const int code = InChild(
        [&] {
          ::alarm(60);  // a read that blocks ends the child instead of the test
          TProfileFile file(fs_, path_);
          if (file.ReadString("General", "Port", "d") != "d") return 4;
          try {
            file.WriteString("General", "Port", "COM2");
          } catch (const app::EProfileFileError&) {
            return 1;
          }
          return file.ReadString("General", "Port", "d") == "d" ? 0 : 3;
        },
        asUser);
    EXPECT_EQ(code, 0) << "1 write failed, 3 kept something, 4 read something, 200 blocked";
    struct stat st {};
    ASSERT_EQ(::lstat(node.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.kind) << "still what it was";
    EXPECT_EQ(fs::is_symlink(path_), c.linked);
    std::vector<std::string> strays = Strays();
    std::erase(strays, "node");
    EXPECT_TRUE(strays.empty()) << "no temporary file left";
  }
  if (socketFd >= 0) ::close(socketFd);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialFiles, ::testing::ValuesIn(kSpecialCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder in the file's place, or at the end of a link, is a failure: it
// can hold no settings, and it is left as it is.
TEST_F(ProfileFileTest, AFolderInTheFilesPlaceIsAFailure) {
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "at the end of a link" : "in the file's place");
    const std::string folder = linked ? dir_ + "/folder" : path_;
    fs::create_directory(folder);
    if (linked) fs::create_symlink(folder, path_);
    EXPECT_EQ(WriteFails("COM2"), 0) << "1 no error, 2 wrong message";
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(fs::is_symlink(path_), linked);
    fs::remove(path_);
    fs::remove(folder);
  }
}

// A file beyond the read limit (far beyond any settings file) is unreadable:
// its values read as the default, and a write, which would have to leave the
// rest out, fails and keeps it. One at the limit is read.
TEST_F(ProfileFileTest, AFileBeyondTheReadLimitIsUnreadableAndKept) {
  for (const std::size_t size : {fileio::kMaxReadFileSize, fileio::kMaxReadFileSize + 1}) {
    SCOPED_TRACE(size);
    Put("[General]\r\nPort=COM1\r\n; the rest is a hole that takes no room on the disk");
    ASSERT_EQ(::truncate(path_.c_str(), static_cast<off_t>(size)), 0);
    TProfileFile file(fs_, path_);
    const bool readable = size <= fileio::kMaxReadFileSize;
    EXPECT_EQ(file.ReadString("General", "Port", "d"), readable ? "COM1" : "d");
    if (!readable) {
      EXPECT_EQ(WriteFails("COM2"), 0);
      EXPECT_EQ(fs::file_size(path_), size);
      EXPECT_TRUE(Strays().empty());
    }
  }
}

#endif

struct IntegerCase {
  const char* text;  // nullptr: no key
  int32_t expected;
};

TEST_F(ProfileFileTest, ReadIntegerTable) {
  const IntegerCase cases[] = {
      {"42", 42},
      {"-7", -7},
      {"+7", 7},
      {"$1F", 31},
      {"0x1f", 31},
      {"0X1F", 31},
      {"x10", 16},
      {"X10", 16},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"$FFFFFFFF", -1},
      {"2147483648", -99},
      {"$100000000", -99},
      {"12a", -99},
      {"", -99},
      {"$", -99},
      {"-", -99},
      {"1 2", -99},
      {"-$10", -99},
      {"\"5\"", 5},
      {nullptr, -99},
  };
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(missing)");
    Put(c.text ? std::string("[S]\r\nK=") + c.text + "\r\n" : "[S]\r\n");
    TProfileFile file(fs_, path_);
    EXPECT_EQ(file.ReadInteger("S", "K", -99), c.expected);
  }
}

TEST_F(ProfileFileTest, WriteIntegerIsDecimal) {
  TProfileFile file(fs_, path_);
  file.WriteInteger("S", "A", -5);
  file.WriteInteger("S", "B", INT32_MIN);
  EXPECT_EQ(Get(), "[S]\r\nA=-5\r\nB=-2147483648\r\n");
  EXPECT_EQ(file.ReadInteger("S", "B", 0), INT32_MIN);
}

}  // namespace
