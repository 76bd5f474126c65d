// Settings files that are not what the program wrote: binary garbage, one of
// 10 MB, line ends of other systems, one an ordinary user may not read, one
// in a folder that user may not write, one without any write permission,
// FIFOs and devices. The window starts with what can be read (or its
// defaults), and its close either saves or reports "nach <path> kann nicht
// geschrieben werden." and stays open; nothing that was in the file is
// lost. The real file system and the main window on the headless toolkit;
// the cases for an ordinary user run in a child as nobody (root is let in
// anyway), whose configuration folder is one it may not write either.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/headless_window.h"
#include "support/soak_support.h"

namespace soak {
namespace {

namespace fs = std::filesystem;
using ui::DialogResult;

const std::vector<std::string> kPorts = {"ttySoakA", "ttySoakB"};

std::string SettingsPath(const std::string& folder) { return folder + "/Tessrin.ini"; }

std::string SettingsText(const std::string& port, const std::string& baud,
                         const std::string& file) {
  return "[General]\r\nPort=" + port + "\r\nBaudrate=" + baud + "\r\nFilename=" + file + "\r\n";
}

struct Shown {
  std::string port, baud, file;
  bool operator==(const Shown&) const = default;
};

Shown ShownBy(CaptureWindow& w) { return {w.ComboBox1.Text(), w.ComboBox2.Text(), w.Edit1.Text()}; }

void PrintTo(const Shown& s, std::ostream* os) {
  *os << s.port << " / " << s.baud << " / " << s.file;
}

const Shown kDefaults = {"ttySoakA", "19200", ""};

// As an ordinary user: the window shows `args[1..3]` (port, baud rate, file
// name) at the start, and every close of it fails with the message for the
// settings file `args[4]` and keeps it open. args[0]: the program folder;
// args[5]: the user's configuration folder.
const ChildRegistration closeFails("close-fails", [](const std::vector<std::string>& args) {
  int failures = 0;
  const auto expect = [&](bool condition, const std::string& what) {
    if (condition) return;
    std::fprintf(stderr, "check failed: %s\n", what.c_str());
    ++failures;
  };
  const std::string folder = args.at(0);
  ::alarm(120);  // a window that blocks ends the child, not the test
  ::setenv("XDG_CONFIG_HOME", args.at(5).c_str(), 1);
  HeadlessWindow rig(folder, kPorts);
  rig.Toolkit().SetUnexpectedHandler(
      [&](const std::string& what) { expect(false, "unexpected " + what); });
  CaptureWindow& window = rig.Window();
  const Shown shown = ShownBy(window);
  expect(shown == Shown{args.at(1), args.at(2), args.at(3)},
         "shown at the start: " + shown.port + " / " + shown.baud + " / " + shown.file);
  window.Form().Show();
  const std::string message = "nach " + args.at(4) + " kann nicht geschrieben werden.";
  for (int attempt = 0; attempt < 2; ++attempt) {
    rig.Toolkit().ExpectMessage(DialogResult::Ok);
    expect(!window.Form().Close(), "the close is abandoned");
    expect(window.Form().Visible(), "the window stays open");
  }
  const std::vector<std::string> texts = rig.MessageTexts();
  expect(
      texts == std::vector<std::string>{message, message},
      "every close reports the settings file: " + (texts.empty() ? std::string("none") : texts[0]));
  expect(
      !rig.Toolkit().Messages().empty() && rig.Toolkit().Messages()[0].request.caption == "Tessrin",
      "the standard exception display shows it");
  return failures == 0 ? 0 : 1;
});

// As an ordinary user: the window shows `args[1..3]` at the start; Edit1 is
// set to args[4], and the close saves. args[0]: the program folder.
const ChildRegistration closeSaves("close-saves", [](const std::vector<std::string>& args) {
  const std::string folder = args.at(0);
  ::alarm(120);  // a window that blocks ends the child, not the test
  HeadlessWindow rig(folder, kPorts);
  bool unexpected = false;
  rig.Toolkit().SetUnexpectedHandler([&](const std::string& what) {
    std::fprintf(stderr, "unexpected %s\n", what.c_str());
    unexpected = true;
  });
  CaptureWindow& window = rig.Window();
  const Shown shown = ShownBy(window);
  if (!(shown == Shown{args.at(1), args.at(2), args.at(3)})) {
    std::fprintf(stderr, "shown at the start: %s / %s / %s\n", shown.port.c_str(),
                 shown.baud.c_str(), shown.file.c_str());
    return 1;
  }
  window.Form().Show();
  window.Edit1.SetText(args.at(4));
  if (!window.Form().Close()) {
    for (const std::string& text : rig.MessageTexts())
      std::fprintf(stderr, "shown: %s\n", text.c_str());
    return 2;
  }
  return unexpected || !rig.MessageTexts().empty() ? 3 : 0;
});

class SettingsFaults : public ::testing::Test {
 protected:
  // A window on `folder`'s settings file, its close saving at once.
  struct Run {
    explicit Run(const std::string& folder) : rig(folder, kPorts) {
      rig.Toolkit().SetUnexpectedHandler(
          [](const std::string& what) { ADD_FAILURE() << "unexpected " << what; });
    }
    HeadlessWindow rig;
  };

  // Shows `change` in a window on the folder's settings and closes it.
  void SaveThrough(const std::string& folder, const Shown& change) {
    Run run(folder);
    CaptureWindow& w = run.rig.Window();
    w.Form().Show();
    ASSERT_TRUE(run.rig.SelectPort(change.port));
    for (int i = 0; i < w.ComboBox2.Count(); ++i) {
      if (w.ComboBox2.ItemText(i) == change.baud) w.ComboBox2.SetItemIndex(i);
    }
    w.Edit1.SetText(change.file);
    EXPECT_TRUE(w.Form().Close());
    EXPECT_TRUE(run.rig.Toolkit().Messages().empty());
  }
  Shown ShownAtStart(const std::string& folder) {
    Run run(folder);
    return ShownBy(run.rig.Window());
  }

  TempFolder folder_;
};

TEST_F(SettingsFaults, BinaryGarbageGivesTheDefaultsAndSurvivesTheSave) {
  // Every byte value but the two that would make a section or a key, in
  // lines of any length.
  std::string garbage = RandomBytes(64 * 1024, 0x6a7ba6e);
  std::replace(garbage.begin(), garbage.end(), '[', '{');
  std::replace(garbage.begin(), garbage.end(), '=', '-');
  ASSERT_TRUE(WriteWholeFile(SettingsPath(folder_.Path()), garbage));

  EXPECT_EQ(ShownAtStart(folder_.Path()), kDefaults);
  const Shown change = {"ttySoakB", "57600", "/data/after garbage.bin"};
  SaveThrough(folder_.Path(), change);
  EXPECT_EQ(ShownAtStart(folder_.Path()), change);
  // Every byte of it is kept as it was, line ends included; the section
  // follows it.
  const std::string saved = ReadWholeFile(SettingsPath(folder_.Path()));
  EXPECT_EQ(saved.compare(0, garbage.size(), garbage), 0) << "the garbage is kept";
}

TEST_F(SettingsFaults, ATenMegabyteFileIsReadAndSavedWithEverythingElseKept) {
  std::string others;
  for (int i = 0; others.size() < (10u << 20); ++i) {
    others += "[Other" + std::to_string(i) + "]\r\nKey=" + std::string(200, 'v') + "\r\n";
  }
  const Shown stored = {"ttySoakB", "115200", "/data/stored.bin"};
  ASSERT_TRUE(WriteWholeFile(SettingsPath(folder_.Path()),
                             others + SettingsText(stored.port, stored.baud, stored.file)));

  EXPECT_EQ(ShownAtStart(folder_.Path()), stored);
  const Shown change = {"ttySoakA", "4800", "/data/changed.bin"};
  SaveThrough(folder_.Path(), change);
  EXPECT_EQ(ShownAtStart(folder_.Path()), change);
  const std::string saved = ReadWholeFile(SettingsPath(folder_.Path()));
  EXPECT_EQ(saved.compare(0, others.size(), others), 0) << "the other sections are kept";
  EXPECT_EQ(saved.substr(others.size()), SettingsText(change.port, change.baud, change.file));
}

const Shown kStored = {"ttySoakB", "57600", "/data/stored.bin"};

// Files written elsewhere: their values are read whatever ends their lines,
// and the save changes the three values and no other byte.
struct LineEnds {
  const char* name;
  const char* general;  // the line ends of the section, in order
  const char* other;    // the line end of the user's section
};

const LineEnds kLineEnds[] = {
    {"LF", "\n\n\n\n", "\n"},
    {"CR", "\r\r\r\r", "\r"},
    {"Mixed", "\r\n\n\r\r\n", "\r"},
};

void PrintTo(const LineEnds& c, std::ostream* os) { *os << c.name; }

class LineEndsOfTheFile : public SettingsFaults, public ::testing::WithParamInterface<LineEnds> {};

TEST_P(LineEndsOfTheFile, AreReadAndKept) {
  const LineEnds& c = GetParam();
  // The section's line ends, one per line; the CR LF of "Mixed" counts as one.
  std::vector<std::string> ends;
  for (std::string_view rest = c.general; !rest.empty();) {
    const std::size_t n = rest.substr(0, 2) == "\r\n" ? 2 : 1;
    ends.emplace_back(rest.substr(0, n));
    rest.remove_prefix(n);
  }
  ASSERT_EQ(ends.size(), 4u);
  const auto text = [&](const Shown& s) {
    return "[Mine]" + std::string(c.other) + "keep=M\xfcller" + c.other + "[General]" + ends[0] +
           "Port=" + s.port + ends[1] + "Baudrate=" + s.baud + ends[2] + "Filename=" + s.file +
           ends[3];
  };
  ASSERT_TRUE(WriteWholeFile(SettingsPath(folder_.Path()), text(kStored)));
  EXPECT_EQ(ShownAtStart(folder_.Path()), kStored);
  const Shown change = {"ttySoakA", "4800", "/data/changed.bin"};
  SaveThrough(folder_.Path(), change);
  EXPECT_EQ(ReadWholeFile(SettingsPath(folder_.Path())), text(change));
}

INSTANTIATE_TEST_SUITE_P(Settings, LineEndsOfTheFile, ::testing::ValuesIn(kLineEnds),
                         [](const auto& info) { return std::string(info.param.name); });

// Folders and files that an ordinary user may not use as the program would.
struct Unusable {
  const char* name;
  bool folderOwnedByUser;  // else root's, so the user may not write it
  bool withFile;           // a settings file holding kStored
  mode_t fileMode;         // its permissions
  bool fileOwnedByUser;
  bool readable;        // whether the window starts with what it holds
  bool besideProgram;   // the settings file used is the one beside the program,
                        // else the one in the user's configuration folder
  bool asRoot = false;  // the window runs as root, not as the user
};

const Unusable kUnusable[] = {
    {"UnreadableFile", true, true, 0200, true, false, true},
    {"ReadOnlyFolderWithoutFile", false, false, 0, false, false, false},
    {"ReadOnlyFolderWithFile", false, true, 0644, false, false, false},
    // Without any write permission the file is read-only for root as well.
    {"ReadOnlyFileForRoot", false, true, 0444, false, true, true, true},
};

void PrintTo(const Unusable& c, std::ostream* os) { *os << c.name; }

class UnusableSettings : public SettingsFaults, public ::testing::WithParamInterface<Unusable> {};

TEST_P(UnusableSettings, TheCloseReportsTheFileAndNothingInItIsLost) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
  const Unusable& c = GetParam();
  const std::string program = folder_ / "program";
  fs::create_directory(program);
  const std::string settings = SettingsPath(program);
  const std::string contents = SettingsText(kStored.port, kStored.baud, kStored.file);
  if (c.withFile) {
    ASSERT_TRUE(WriteWholeFile(settings, contents));
    ASSERT_EQ(::chmod(settings.c_str(), c.fileMode), 0);
    if (c.fileOwnedByUser) {
      ASSERT_EQ(::chown(settings.c_str(), kNobody, kNogroup), 0) << "needs root";
    }
  }
  fs::permissions(folder_.Path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  if (c.folderOwnedByUser) {
    ASSERT_EQ(::chown(program.c_str(), kNobody, kNogroup), 0) << "needs root";
  }

  // Root's, so the user may not make the program's folder in it.
  const std::string config = folder_ / "config";
  fs::create_directory(config);
  ASSERT_EQ(::chmod(config.c_str(), 0755), 0);
  const std::string used = c.besideProgram ? settings : config + "/tessrin/Tessrin.ini";

  const Shown expected = c.readable ? kStored : kDefaults;
  const ChildResult child =
      RunChild("close-fails", {program, expected.port, expected.baud, expected.file, used, config},
               !c.asRoot);
  EXPECT_EQ(child.exitCode, 0) << child.output;

  if (c.withFile) {
    ASSERT_EQ(::chmod(settings.c_str(), 0644), 0);
    EXPECT_EQ(ReadWholeFile(settings), contents);
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(program))
    names.push_back(entry.path().filename());
  EXPECT_EQ(names,
            c.withFile ? std::vector<std::string>{"Tessrin.ini"} : std::vector<std::string>{})
      << "no half-written file is left behind";
  EXPECT_TRUE(fs::is_empty(config));
}

INSTANTIATE_TEST_SUITE_P(Settings, UnusableSettings, ::testing::ValuesIn(kUnusable),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder that takes no new file (a shared or administered install) with a
// settings file that its user may write: the close saves into the file in
// place, and it stays the same file with the same owner and permissions.
TEST_F(SettingsFaults, AReadOnlyFolderWithTheUsersOwnFileSavesInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
  const std::string program = folder_ / "program";
  fs::create_directory(program);
  const std::string settings = SettingsPath(program);
  ASSERT_TRUE(WriteWholeFile(settings, SettingsText(kStored.port, kStored.baud, kStored.file)));
  ASSERT_EQ(::chown(settings.c_str(), kNobody, kNogroup), 0);
  ASSERT_EQ(::chmod(settings.c_str(), 0600), 0);
  fs::permissions(folder_.Path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);  // root's: the user may not add a file
  struct stat before {};
  ASSERT_EQ(::stat(settings.c_str(), &before), 0);

  const std::string changed = "/data/a much longer name than before.bin";
  const ChildResult child =
      RunChild("close-saves", {program, kStored.port, kStored.baud, kStored.file, changed}, true);
  EXPECT_EQ(child.exitCode, 0) << child.output;

  EXPECT_EQ(ReadWholeFile(settings), SettingsText(kStored.port, kStored.baud, changed));
  struct stat after {};
  ASSERT_EQ(::stat(settings.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, kNobody);
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(program))
    names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"Tessrin.ini"});
}

// Settings "files" that are no file: a FIFO, or a link to a FIFO or to a
// device (a link to the null device is a common way to keep a program from
// storing settings). The window starts at once with its defaults, for root
// and for an ordinary user; its close keeps nothing and closes the window,
// and the FIFO or the device stays what it is.
struct Special {
  const char* name;
  mode_t kind;  // S_IFIFO or S_IFCHR
  bool linked;
};

const Special kSpecial[] = {
    {"Fifo", S_IFIFO, false},
    {"LinkToFifo", S_IFIFO, true},
    {"LinkToNullDevice", S_IFCHR, true},
};

void PrintTo(const Special& c, std::ostream* os) { *os << c.name; }

class SpecialSettings : public SettingsFaults, public ::testing::WithParamInterface<Special> {};

TEST_P(SpecialSettings, StartWithTheDefaultsCloseAndAreNeverReplaced) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to make a device and to run a child as another user";
  const Special& c = GetParam();
  const std::string program = folder_ / "program";
  fs::create_directory(program);
  const std::string settings = SettingsPath(program);
  // Made in the test's folder with the null device's numbers: a fault can
  // only ever harm this copy.
  const std::string node = c.linked ? folder_ / "node" : settings;
  ASSERT_EQ(::mknod(node.c_str(), c.kind | 0666, c.kind == S_IFCHR ? makedev(1, 3) : 0), 0);
  if (c.linked) fs::create_symlink(node, settings);
  fs::permissions(folder_.Path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  ASSERT_EQ(::chown(program.c_str(), kNobody, kNogroup), 0);  // the user may add a file

  for (const bool unprivileged : {false, true}) {
    SCOPED_TRACE(unprivileged ? "as an ordinary user" : "as root");
    const ChildResult child =
        RunChild("close-saves",
                 {program, kDefaults.port, kDefaults.baud, kDefaults.file, "/data/changed.bin"},
                 unprivileged);
    EXPECT_EQ(child.exitCode, 0) << child.output;
    struct stat st {};
    ASSERT_EQ(::lstat(node.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.kind) << "still what it was";
    EXPECT_EQ(fs::is_symlink(settings), c.linked);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(program))
      names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"Tessrin.ini"}) << "no temporary file is left";
    std::set<std::string> beside;
    for (const auto& entry : fs::directory_iterator(folder_.Path()))
      beside.insert(entry.path().filename());
    const std::set<std::string> expected =
        c.linked ? std::set<std::string>{"node", "program"} : std::set<std::string>{"program"};
    EXPECT_EQ(beside, expected) << "nothing beside the link's end";
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, SpecialSettings, ::testing::ValuesIn(kSpecial),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace soak
