// The title rule and the settings file's place beside the executable.
#include "app/app_title.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/settings_file.h"
#include "fileio/file_system.h"
#include "support/app_fixture.h"

namespace {

// A path of the table with the platform's own separator.
std::string Native(std::string path) {
#ifdef _WIN32
  std::replace(path.begin(), path.end(), '/', '\\');
#endif
  return path;
}

TEST(ApplicationTitle, Table) {
  const struct {
    const char* path;
    const char* title;
  } cases[] = {
      {"tessrin", "Tessrin"},
      {"/usr/local/bin/tessrin", "Tessrin"},
      {"/opt/x/TESSRIN.EXE", "Tessrin"},
      {"/opt/x/tessRIN.tar.gz", "Tessrin"},  // everything from the first dot goes
      {"/opt/v1.2/tessrin", "Tessrin"},      // a dot in the folder does not count
      {"/opt/x/ÜBERTRAGUNG", "Übertragung"},
      {"/opt/x/äBC", "Äbc"},
      {"/opt/x/9ABC", "9abc"},
      {"/opt/x/a×B÷C", "A×b÷c"},  // signs have no case
      {"/opt/x/.hidden", ""},
      {"/opt/x/", ""},
      {"", ""},
  };
  const app::test::PlatformFileSystem fs;
  for (const auto& c : cases) {
    EXPECT_EQ(app::ApplicationTitle(Native(c.path), fs.PathDelimiters()), c.title) << c.path;
  }
  // Windows' delimiters, on every platform.
  EXPECT_EQ(app::ApplicationTitle("C:tessrin.exe", "\\:"), "Tessrin")
      << "a drive ends the folder too";
  EXPECT_EQ(app::ApplicationTitle("C:\\x\\TESSRIN.EXE", "\\:"), "Tessrin");
}

TEST(SettingsFile, LiesBesideTheRunningExecutable) {
  app::test::PlatformFileSystem fs;
  const std::string exe = fs.ExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_TRUE(std::filesystem::path(exe).is_absolute()) << exe;
  EXPECT_TRUE(fs.FileExists(exe));
  EXPECT_EQ(app::SettingsFilePath(fs),
            exe.substr(0, exe.find_last_of(fs.PathDelimiters()) + 1) + "Tessrin.ini");
}

}  // namespace
