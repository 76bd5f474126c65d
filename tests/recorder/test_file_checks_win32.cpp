// The file checks on Windows paths, where "\" separates folders as "/" does.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/windows_api.h"
#include "recorder/file_checks.h"

namespace recorder {
namespace {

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
  const std::string base = std::string(temp) + "tessrin-checks-" + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryA(base.c_str(), nullptr)) << GetLastError();
  const std::string missing = base + R"(\missing\run.bin)";
  EXPECT_EQ(RefusalOf(missing, Existing::Refuse, false),
            "folder " + base + R"(\missing does not exist (use --mkdir))");
  EXPECT_EQ(RefusalOf(missing, Existing::Refuse, true), std::nullopt);
  EXPECT_EQ(RefusalOf(base, Existing::Append, false), base + " is a folder");
  RemoveDirectoryA(base.c_str());
}

}  // namespace
}  // namespace recorder
