// Where an ordinary user's settings go: beside the program when its folder
// may be written, or a settings file there may be; otherwise, as for an
// installed program, into the user's configuration folder
// ($XDG_CONFIG_HOME/tessrin/Tessrin.ini), made on the first close. Either
// way the close saves, and the next start shows what was saved. The real
// file system and the main window on the headless toolkit, in a child as
// nobody.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/headless_window.h"
#include "support/soak_support.h"

namespace soak {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kPorts = {"ttySoakA", "ttySoakB"};

// As an ordinary user, with args[1] as the configuration folder: a window on
// the program folder args[0] starts with the file name args[2], is given the
// name args[3] and closes without a message; the next window starts with it.
const ChildRegistration savesAndReads("saves-and-reads", [](const std::vector<std::string>& args) {
  ::setenv("XDG_CONFIG_HOME", args.at(1).c_str(), 1);
  int failures = 0;
  const auto expect = [&](bool condition, const std::string& what) {
    if (condition) return;
    std::fprintf(stderr, "check failed: %s\n", what.c_str());
    ++failures;
  };
  for (const std::string& name : {args.at(2), args.at(3)}) {
    HeadlessWindow rig(args.at(0), kPorts);
    rig.Toolkit().SetUnexpectedHandler(
        [&](const std::string& what) { expect(false, "unexpected " + what); });
    CaptureWindow& window = rig.Window();
    expect(window.Edit1.Text() == name, "the file name at the start: " + window.Edit1.Text());
    window.Form().Show();
    window.Edit1.SetText(args.at(3));
    expect(window.Form().Close(), "the window closes");
    for (const std::string& text : rig.MessageTexts()) expect(false, "message: " + text);
  }
  return failures == 0 ? 0 : 1;
});

std::string SettingsText(const std::string& file) {
  return "[General]\r\nPort=ttySoakA\r\nBaudrate=19200\r\nFilename=" + file + "\r\n";
}

struct Location {
  const char* name;
  bool folderOwnedByUser;  // else root's, so the user may not write it
  bool withFile;           // a settings file beside the program naming /data/old.bin
  bool fileOwnedByUser;
  bool configExists;   // else the configuration folder itself is made too
  bool besideProgram;  // where the settings are expected
};

const Location kLocations[] = {
    {"WritableProgramFolder", true, false, false, true, true},
    {"WritableProgramFolderWithFile", true, true, true, true, true},
    {"ReadOnlyProgramFolder", false, false, false, true, false},
    {"ReadOnlyProgramFolderFreshAccount", false, false, false, false, false},
    {"ReadOnlyProgramFolderWithRootsFile", false, true, false, true, false},
};

void PrintTo(const Location& c, std::ostream* os) { *os << c.name; }

class SettingsLocation : public ::testing::TestWithParam<Location> {
 protected:
  TempFolder folder_;
};

TEST_P(SettingsLocation, TheCloseSavesWhereTheNextStartReads) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
  const Location& c = GetParam();
  ASSERT_EQ(::chmod(folder_.Path().c_str(), 0755), 0);
  const std::string program = folder_ / "program";
  const std::string home = folder_ / "home";
  const std::string config = home + "/.config";
  fs::create_directory(program);
  fs::create_directory(home);
  ASSERT_EQ(::chown(home.c_str(), kNobody, kNogroup), 0);
  if (c.configExists) {
    fs::create_directory(config);
    ASSERT_EQ(::chown(config.c_str(), kNobody, kNogroup), 0);
  }
  const std::string beside = program + "/Tessrin.ini";
  if (c.withFile) {
    ASSERT_TRUE(WriteWholeFile(beside, SettingsText("/data/old.bin")));
    if (c.fileOwnedByUser) {
      ASSERT_EQ(::chown(beside.c_str(), kNobody, kNogroup), 0);
    }
  }
  if (c.folderOwnedByUser) {
    ASSERT_EQ(::chown(program.c_str(), kNobody, kNogroup), 0);
  }

  const std::string atStart = c.withFile && c.besideProgram ? "/data/old.bin" : "";
  const ChildResult child =
      RunChild("saves-and-reads", {program, config, atStart, "/data/new.bin"}, true);
  EXPECT_EQ(child.exitCode, 0) << child.output;

  const std::string inConfig = config + "/tessrin/Tessrin.ini";
  if (c.besideProgram) {
    EXPECT_EQ(ReadWholeFile(beside), SettingsText("/data/new.bin"));
    EXPECT_FALSE(fs::exists(inConfig));
  } else {
    EXPECT_EQ(ReadWholeFile(inConfig), SettingsText("/data/new.bin"));
    struct stat st {};
    ASSERT_EQ(::stat(inConfig.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody) << "the user's own file";
    EXPECT_EQ(fs::exists(beside) ? ReadWholeFile(beside) : "",
              c.withFile ? SettingsText("/data/old.bin") : "")
        << "the file beside the program is left alone";
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingsLocation, ::testing::ValuesIn(kLocations),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace soak
