// The Windows file system's own rules: devices that answer to a file's name
// are neither read nor replaced, a name with a NUL byte names no file, and a
// settings file lies in the ANSI code page on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "app/profile_file.h"
#include "platform/win32/windows_api.h"
#include "platform/win32/windows_file_system.h"

namespace {

namespace fs = std::filesystem;

class WindowsFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(dir_); }
  void TearDown() override { fs::remove_all(dir_); }

  platform_win32::WindowsFileSystem files_;
  const fs::path dir_ =
      fs::temp_directory_path() / ("tessrin-fs-" + std::to_string(std::random_device()()));
};

TEST_F(WindowsFileSystemTest, DevicesAreNeitherReadNorReplaced) {
  for (const char* device : {"NUL", "CON"}) {
    SCOPED_TRACE(device);
    std::string contents = "old";
    EXPECT_NE(files_.ReadFile(device, contents), 0);
    EXPECT_EQ(contents, "");
    EXPECT_NE(files_.ReplaceFile(device, "x"), 0);
  }
}

// The null device as the settings file keeps nothing, and saving into it is
// no failure (CON, which a process without a console cannot open, is an
// ordinary failure).
TEST_F(WindowsFileSystemTest, TheNullDeviceIsNoRegularFileAndSavingIntoItIsNoFailure) {
  std::string contents = "old";
  EXPECT_TRUE(files_.IsNotRegularFile(files_.ReadFile("NUL", contents)));
  EXPECT_TRUE(files_.IsNotRegularFile(files_.ReplaceFile("NUL", "x")));
  app::TProfileFile file(files_, "NUL");
  EXPECT_NO_THROW(file.WriteString("General", "Port", "COM2"));
  EXPECT_FALSE(files_.IsNotRegularFile(files_.ReadFile((dir_ / "missing.ini").string(), contents)));
}

TEST_F(WindowsFileSystemTest, ANameWithANulByteNamesNoFile) {
  const std::string name = (dir_ / "a").string() + std::string(1, '\0') + "b";
  std::string contents;
  EXPECT_EQ(files_.ReplaceFile(name, "x"), ERROR_INVALID_NAME);
  EXPECT_EQ(files_.ReadFile(name, contents), ERROR_INVALID_NAME);
  fileio::FileHandle file = 0;
  EXPECT_EQ(files_.CreateOrTruncate(name, file), ERROR_INVALID_NAME);
  EXPECT_EQ(file, fileio::kNoFile);
  EXPECT_EQ(files_.MakeDirectory(name), ERROR_INVALID_NAME);
  EXPECT_FALSE(files_.FileExists(name));
  EXPECT_FALSE(fs::exists(dir_ / "a")) << "nothing under the shortened name";
}

TEST_F(WindowsFileSystemTest, ReplacingKeepsTheAttributesAndLeavesNoTemporaryFile) {
  const std::string path = (dir_ / "Tessrin.ini").string();
  ASSERT_EQ(files_.ReplaceFile(path, "[General]\r\n"), 0);
  ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_EQ(files_.ReplaceFile(path, "[General]\r\nPort=COM5\r\n"), 0);
  std::string contents;
  ASSERT_EQ(files_.ReadFile(path, contents), 0);
  EXPECT_EQ(contents, "[General]\r\nPort=COM5\r\n");
  EXPECT_TRUE(::GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
  EXPECT_TRUE(files_.IsNotFound(files_.ReadFile((dir_ / "missing.ini").string(), contents)));
}

// The application's text is UTF-8; the file holds the ANSI code page, as
// every other Windows program reads it (here Windows-1252: ü is 0xFC). A
// file saved as UTF-8 with its byte order mark stays UTF-8.
TEST_F(WindowsFileSystemTest, SettingsFilesAreAnsiOnDiskAndUtf8Inside) {
  const std::string path = (dir_ / "Tessrin.ini").string();
  app::TProfileFile ansi(files_, path);
  ansi.WriteString("General", "Filename",
                   "C:\\Daten\\Gr\xC3\xBC\xC3\x9F"
                   "e.bin");
  std::string bytes;
  ASSERT_EQ(files_.ReadFile(path, bytes), 0);
  EXPECT_EQ(bytes,
            "[General]\r\nFilename=C:\\Daten\\Gr\xFC\xDF"
            "e.bin\r\n");
  EXPECT_EQ(ansi.ReadString("General", "Filename", ""),
            "C:\\Daten\\Gr\xC3\xBC\xC3\x9F"
            "e.bin");

  const std::string utf8Path = (dir_ / "Utf8.ini").string();
  ASSERT_EQ(files_.ReplaceFile(utf8Path, "\xEF\xBB\xBF[General]\r\nPort=\xC3\x9C\r\n"), 0);
  app::TProfileFile utf8(files_, utf8Path);
  EXPECT_EQ(utf8.ReadString("General", "Port", ""), "\xC3\x9C");
  utf8.WriteString("General", "Baudrate", "19200");
  ASSERT_EQ(files_.ReadFile(utf8Path, bytes), 0);
  EXPECT_EQ(bytes, "\xEF\xBB\xBF[General]\r\nPort=\xC3\x9C\r\nBaudrate=19200\r\n");
}

// A name the ANSI code page cannot hold is never saved as a look-alike
// ("Łódź Жук" as "Lódz ???", which names another file or none): the whole
// file goes to disk as UTF-8 with its byte order mark, and reads back as it
// was written. A value that fits keeps the file in the ANSI code page.
TEST_F(WindowsFileSystemTest, ANameOutsideTheAnsiCodePageIsSavedAsUtf8WithItsMark) {
  const struct {
    const char* value;
    const char* onDisk;  // after "Filename="
  } cases[] = {
      {"C:\\\xC5\x81\xC3\xB3"
       "d\xC5\xBA \xD0\x96\xD1\x83\xD0\xBA.bin",
       nullptr},  // Łódź Жук
      {"C:\\\xC5\x81"
       "odz.bin",
       nullptr},                                   // Ł alone: best fit "L"
      {"C:\\M\xC3\xBCll.bin", "C:\\M\xFCll.bin"},  // ü is in Windows-1252
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string path = (dir_ / "Tessrin.ini").string();
    fs::remove(path);
    app::TProfileFile file(files_, path);
    file.WriteString("General", "Filename", c.value);
    std::string bytes;
    ASSERT_EQ(files_.ReadFile(path, bytes), 0);
    const std::string expected =
        c.onDisk != nullptr ? std::string("[General]\r\nFilename=") + c.onDisk + "\r\n"
                            : std::string("\xEF\xBB\xBF[General]\r\nFilename=") + c.value + "\r\n";
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(file.ReadString("General", "Filename", ""), c.value);
  }
}

// A program that holds the settings file open, as an antivirus or a sync
// client does for a moment, makes ReplaceFileW fail with a sharing error:
// the save still succeeds, by writing the file in place, and leaves no
// temporary file behind.
TEST_F(WindowsFileSystemTest, AFileHeldByAnotherProgramIsStillSaved) {
  const std::string path = (dir_ / "Tessrin.ini").string();
  ASSERT_EQ(files_.ReplaceFile(path, "[General]\r\nPort=COM1\r\nBaudrate=9600\r\n"), 0);
  const HANDLE holder =
      ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE) << ::GetLastError();
  EXPECT_EQ(files_.ReplaceFile(path, "[General]\r\nPort=COM5\r\n"), 0);
  ::CloseHandle(holder);
  std::string contents;
  ASSERT_EQ(files_.ReadFile(path, contents), 0);
  EXPECT_EQ(contents, "[General]\r\nPort=COM5\r\n");
  // Of ours, that is: Wine's own ReplaceFileW leaves an rf*.tmp of its own
  // behind each time it fails.
  for (const auto& entry : fs::directory_iterator(dir_)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "Tessrin.ini" || name.rfind("rf", 0) == 0) << name;
  }
}

// The settings folder: the program's own folder while it takes new files,
// else Tessrin in the user's roaming application data.
TEST_F(WindowsFileSystemTest, TheUsersSettingsFolderIsTessrinInTheRoamingApplicationData) {
  wchar_t appData[MAX_PATH] = {};
  ASSERT_GT(::GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH), 0u);
  std::string folder = files_.UserConfigFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '\\');
  EXPECT_EQ(
      _wcsicmp(fs::path(folder).wstring().c_str(), (fs::path(appData) / "").wstring().c_str()), 0)
      << folder;
  EXPECT_EQ(files_.ProgramFolderName(), "Tessrin");
  EXPECT_TRUE(files_.MayWrite(dir_.string() + "\\"));
  EXPECT_FALSE(files_.MayWrite((dir_ / "missing").string() + "\\"));
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 0) << "the try leaves nothing behind";
}

}  // namespace

namespace {

std::string ReadAll(const fs::path& path) {
  std::string contents;
  platform_win32::WindowsFileSystem files;
  files.ReadFile(path.string(), contents);
  return contents;
}

// The modes of opening for writing, with an existing file; the null device
// has nothing to flush; two handles of one file are one file.
TEST_F(WindowsFileSystemTest, OpeningForWritingInEachModeAndTheNullDevice) {
  const struct {
    fileio::WriteMode mode;
    fileio::OsError error;
    uint64_t size;
    const char* after;
  } cases[] = {
      {fileio::WriteMode::Truncate, 0, 0, "new"},
      {fileio::WriteMode::Append, 0, 3, "oldnew"},
      {fileio::WriteMode::CreateNew, ERROR_FILE_EXISTS, 0, "old"},
  };
  const std::string path = (dir_ / "file.bin").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    ASSERT_EQ(files_.ReplaceFile(path, "old"), 0);
    fileio::FileHandle file = fileio::kNoFile;
    uint64_t size = 99;
    ASSERT_EQ(files_.OpenForWriting(path, c.mode, file, size), c.error);
    if (c.error == 0) {
      EXPECT_EQ(size, c.size);
      std::size_t written = 0;
      EXPECT_EQ(files_.WriteFile(file, "new", 3, written), 0);
      EXPECT_EQ(files_.FlushFile(file), 0);
      EXPECT_EQ(files_.CloseFile(file), 0);
    }
    EXPECT_EQ(ReadAll(path), c.after);
  }
  fileio::FileHandle first = fileio::kNoFile;
  fileio::FileHandle second = fileio::kNoFile;
  fileio::FileHandle other = fileio::kNoFile;
  uint64_t size = 0;
  ASSERT_EQ(files_.OpenForWriting(path, fileio::WriteMode::Append, first, size), 0);
  ASSERT_EQ(files_.OpenForWriting(path, fileio::WriteMode::Append, second, size), 0);
  ASSERT_EQ(files_.OpenForWriting((dir_ / "other.bin").string(), fileio::WriteMode::CreateNew,
                                  other, size),
            0);
  EXPECT_TRUE(files_.SameFile(first, second));
  EXPECT_FALSE(files_.SameFile(first, other));
  for (const fileio::FileHandle handle : {first, second, other})
    EXPECT_EQ(files_.CloseFile(handle), 0);

  fileio::FileHandle null = fileio::kNoFile;
  ASSERT_EQ(files_.OpenForWriting("NUL", fileio::WriteMode::Append, null, size), 0);
  std::size_t written = 0;
  EXPECT_EQ(files_.WriteFile(null, "x", 1, written), 0);
  EXPECT_EQ(files_.FlushFile(null), 0);
  EXPECT_EQ(files_.CloseFile(null), 0);
}

}  // namespace
