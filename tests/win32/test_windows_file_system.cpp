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
  const fs::path dir_ = fs::temp_directory_path() / ("tessrin-fs-" + std::to_string(std::random_device()()));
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
  ansi.WriteString("General", "Filename", "C:\\Daten\\Gr\xC3\xBC\xC3\x9F" "e.bin");
  std::string bytes;
  ASSERT_EQ(files_.ReadFile(path, bytes), 0);
  EXPECT_EQ(bytes, "[General]\r\nFilename=C:\\Daten\\Gr\xFC\xDF" "e.bin\r\n");
  EXPECT_EQ(ansi.ReadString("General", "Filename", ""), "C:\\Daten\\Gr\xC3\xBC\xC3\x9F" "e.bin");

  const std::string utf8Path = (dir_ / "Utf8.ini").string();
  ASSERT_EQ(files_.ReplaceFile(utf8Path, "\xEF\xBB\xBF[General]\r\nPort=\xC3\x9C\r\n"), 0);
  app::TProfileFile utf8(files_, utf8Path);
  EXPECT_EQ(utf8.ReadString("General", "Port", ""), "\xC3\x9C");
  utf8.WriteString("General", "Baudrate", "19200");
  ASSERT_EQ(files_.ReadFile(utf8Path, bytes), 0);
  EXPECT_EQ(bytes, "\xEF\xBB\xBF[General]\r\nPort=\xC3\x9C\r\nBaudrate=19200\r\n");
}

}  // namespace
