// The title rule and the settings file's place beside the executable.
#include "app/app_title.h"

#include <gtest/gtest.h>

#include "app/settings_file.h"
#include "platform/linux/linux_file_system.h"

namespace {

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
  for (const auto& c : cases) {
    EXPECT_EQ(app::ApplicationTitle(c.path), c.title) << c.path;
  }
}

TEST(SettingsFile, LiesBesideTheRunningExecutable) {
  app::posix::LinuxFileSystem fs;
  const std::string exe = fs.ExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.front(), '/');
  EXPECT_TRUE(fs.FileExists(exe));
  EXPECT_EQ(app::SettingsFilePath(fs), exe.substr(0, exe.rfind('/') + 1) + "Tessrin.ini");
}

}  // namespace
