// The file checks on Windows paths, where "\" separates folders as "/" does.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/win32_text.h"
#include "platform/win32/windows_api.h"
#include "platform/win32/windows_file_system.h"
#include "recorder/file_checks.h"
#include "recorder/file_opening.h"

namespace recorder {
namespace {

// The folder is what stands before the last separator of either kind, so the mixed path
// captures\a/run.bin is cut at its "/". The separator itself is dropped even at a drive's root,
// which gives "C:", and a bare file name yields ".".
TEST(WindowsFileChecks, FoldersAreFoundAtEitherSeparator) {
  const std::pair<std::string, std::string> cases[] = {
      {R"(C:\captures\run.bin)", R"(C:\captures)"},
      {"C:/captures/run.bin", "C:/captures"},
      {R"(C:\run.bin)", "C:"},
      {R"(captures\a/run.bin)", R"(captures\a)"},
      {"run.bin", "."},
  };
  for (const auto& [path, folder] : cases) EXPECT_EQ(FolderOf(path), folder) << path;
}

TEST(WindowsFileChecks, AMissingFolderIsRefusedUnlessMadeAndAFolderIsNoFile) {
  char temp[MAX_PATH];
  ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
  // The process id keeps runs side by side in separate folders; CreateDirectoryA fails on a folder
  // that exists already.
  const std::string base = std::string(temp) + "tessrin-checks-" + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryA(base.c_str(), nullptr)) << GetLastError();
  const std::string missing = base + R"(\missing\run.bin)";
  EXPECT_EQ(RefusalOf(missing, Existing::Refuse, false),
            "folder " + base + R"(\missing does not exist (use --mkdir))");
  EXPECT_EQ(RefusalOf(missing, Existing::Refuse, true), std::nullopt);
  EXPECT_EQ(RefusalOf(base, Existing::Append, false), base + " is a folder");
  RemoveDirectoryA(base.c_str());
}

TEST(WindowsFileChecks, MissingFoldersAreMadeUnderTheirUtf8Names) {
  char temp[MAX_PATH];
  ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
  // "Łódź" and "Жук": outside every ANSI code page at once.
  const std::string top = std::string(temp) + "\xC5\x81\xC3\xB3" "d" "\xC5\xBA-" +
                          std::to_string(GetCurrentProcessId());
  // A second level below top. Neither folder exists yet, so OpenOutput has to make both before it
  // can open the file.
  const std::string folder = top + "\\\xD0\x96\xD1\x83\xD0\xBA";
  platform_win32::WindowsFileSystem files;
  std::string message;
  const auto opened = OpenOutput(files, folder + "\\run.bin", Existing::Refuse, true, message);
  ASSERT_TRUE(opened.has_value()) << message;
  // Closed before the deletion below, since an open handle can keep the file or its folder from
  // going away.
  EXPECT_EQ(FlushAndClose(files, opened->handle), 0);
  // The wide calls look for the real UTF-16 name. Had the folder been made from the UTF-8 bytes
  // read as ANSI text, it would bear another name and this lookup would fail.
  const std::wstring wide = platform_win32::Utf8ToWide(folder);
  EXPECT_NE(GetFileAttributesW((wide + L"\\run.bin").c_str()), INVALID_FILE_ATTRIBUTES);
  DeleteFileW((wide + L"\\run.bin").c_str());
  // Innermost first: RemoveDirectoryW removes only an empty folder.
  RemoveDirectoryW(wide.c_str());
  RemoveDirectoryW(platform_win32::Utf8ToWide(top).c_str());
}

}  // namespace
}  // namespace recorder
