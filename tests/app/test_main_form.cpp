// The main window on the headless toolkit and the in-memory driver: its
// layout, the create handler with the settings file, the close handler and
// the browse button. Settings files are real files in a folder of the test.
#include "app/main_form.h"

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "app/program.h"
#include "cport/port_list.h"
#include "platform/sim/sim_driver.h"
#include "support/app_fixture.h"
#include "ui/headless/headless_form.h"
#include "ui/headless/headless_toolkit.h"

namespace {

namespace fs = std::filesystem;
using app::TfrmMain;
using ui::DialogResult;
using ui::headless::HeadlessForm;

// The program folder's file system, with the n-th replace of a file (from 1)
// failing as a full disk would.
class FailingReplaceFileSystem : public app::test::ProgramFolderFileSystem {
 public:
  using ProgramFolderFileSystem::ProgramFolderFileSystem;
  // Zero means no failure: the count has already been raised to at least 1 when it is compared, so
  // it cannot equal 0. A test that leaves this alone gets plain replaces.
  int failAt = 0;
  // Counts the calls that are made to fail as well as those passed on, so a test can tell how many
  // writes one save took.
  int replaces = 0;
  fileio::OsError ReplaceFile(const std::string& path, const std::string& contents) override {
    // The failing call returns before the base class is reached, so the file on disk keeps its old
    // contents. Just the one call whose number equals failAt fails: with failAt 1 the first
    // returns ENOSPC, and the second, counted as 2, goes through.
    return ++replaces == failAt ? ENOSPC : ProgramFolderFileSystem::ReplaceFile(path, contents);
  }
};

// Shared ground for the window tests. A test sets up the ports, the settings file and the expected
// messages first, then calls Create(), since the start-up work is already done when the
// constructor returns. The window is a local of the test, so it is destroyed before the fixture
// members it was given.
class MainFormTest : public ::testing::Test {
 protected:
  std::unique_ptr<TfrmMain> Create() {
    // The window gets no port list here. It still sees what a test puts in ports_, so changes to
    // that member must come before this call.
    return std::make_unique<TfrmMain>(toolkit_, files_, &driver_);
  }
  static HeadlessForm& FormOf(TfrmMain& window) {
    // The cast is to a reference, so a form of another toolkit throws std::bad_cast instead of
    // giving a null pointer.
    return dynamic_cast<HeadlessForm&>(window.Form());
  }
  std::string IniPath() const { return app::test::JoinPath(folder_.Path(), "Tessrin.ini"); }
  // The settings file's text, in the platform's code page on disk.
  void PutIni(const std::string& text) const {
    // Converted on the way to disk, and back again in Ini(), so tests can compare text with
    // letters outside ASCII, such as the "ä" in one of the start cases.
    app::test::WriteWholeFile(IniPath(), files_.TextToDisk(text));
  }
  std::string Ini() const { return files_.TextFromDisk(app::test::ReadWholeFile(IniPath())); }
  std::vector<std::string> Items(const ui::ComboBox& list) const {
    std::vector<std::string> items;
    for (int i = 0; i < list.Count(); ++i) items.push_back(list.ItemText(i));
    return items;
  }

  // Must stay ahead of files_, whose initializer asks it for its path. Members are built in the
  // order of declaration and destroyed in reverse, so the folder also outlives the file system
  // that works in it.
  app::test::TempFolder folder_;
  FailingReplaceFileSystem files_{app::test::JoinPath(folder_.Path(), "tessrin")};
  app::test::DefaultPortList ports_{{"COM1", "COM2", "COM3"}};
  cport::sim::SimDriver driver_;
  ui::headless::HeadlessToolkit toolkit_;
};

// ------------------------------------------------------------------ layout

TEST_F(MainFormTest, BuildsTheDesignedWindow) {
  auto window = Create();
  HeadlessForm& form = FormOf(*window);
  EXPECT_EQ(form.Caption(), "Tessrin");
  EXPECT_EQ(form.ClientWidth(), 353);
  EXPECT_EQ(form.ClientHeight(), 113);
  EXPECT_EQ(form.FrameLeft(), 192);
  EXPECT_EQ(form.FrameTop(), 107);
  EXPECT_TRUE(form.FixedSize());
  EXPECT_EQ(form.GetBorderIcons(), ui::BorderSystemMenu | ui::BorderMinimize);
  EXPECT_EQ(form.GetFont(), (ui::Font{"MS Sans Serif", 8}));

  const ui::Anchors lt = ui::AnchorLeft | ui::AnchorTop;
  const ui::Anchors ltr = lt | ui::AnchorRight;
  // One row for each control, in the order the form creates them, because the loop below pairs
  // rows and controls by index. A tab order of -1 marks the labels and the bevel, which take no
  // place in it; the other controls count up from 0.
  const struct {
    const char* name;
    ui::Rect bounds;
    ui::Anchors anchors;
    int tabOrder;
  } expected[] = {
      {"Label1", {4, 8, 22, 13}, lt, -1},
      {"Label2", {4, 32, 46, 13}, lt, -1},
      {"Label3", {4, 56, 28, 13}, lt, -1},
      {"Bevel1", {4, 76, 345, 2}, ltr, -1},
      {"Label4", {4, 88, 57, 13}, lt, -1},
      {"Label5", {68, 88, 35, 13}, lt, -1},
      {"ComboBox1", {68, 4, 253, 21}, ltr, 0},
      {"ComboBox2", {68, 28, 253, 21}, ltr, 1},
      {"Edit1", {68, 52, 253, 21}, ltr, 2},
      {"BitBtn1", {324, 52, 25, 21}, ui::AnchorTop | ui::AnchorRight, 3},
      {"Button1", {276, 84, 73, 25}, ui::AnchorRight | ui::AnchorBottom, 4},
  };
  const auto& controls = form.Controls();
  // Has to stop the test on a mismatch: the loop runs to controls.size() and would read past the
  // end of the table if the form had more controls than rows.
  ASSERT_EQ(controls.size(), std::size(expected)) << "nothing more, nothing less";
  for (std::size_t i = 0; i < controls.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(controls[i]->Name(), expected[i].name) << "creation order";
    EXPECT_EQ(controls[i]->Bounds(), expected[i].bounds);
    EXPECT_EQ(controls[i]->GetAnchors(), expected[i].anchors);
    EXPECT_EQ(controls[i]->TabOrder(), expected[i].tabOrder);
    EXPECT_TRUE(controls[i]->Enabled());
  }
  // Compares addresses, not values: the window's public members are the very objects in the form's
  // list, checked at its first and last index.
  EXPECT_EQ(&window->Label1, controls[0].get());
  EXPECT_EQ(&window->Button1, controls[10].get());

  EXPECT_EQ(window->Label1.Text(), "Port:");
  EXPECT_EQ(window->Label2.Text(), "Baudrate:");
  EXPECT_EQ(window->Label3.Text(), "Datei:");
  EXPECT_EQ(window->Label4.Text(), "Empfangen:");
  EXPECT_EQ(window->Label5.Text(), "0 Bytes");
  EXPECT_TRUE(window->Label1.AutoSize());
  EXPECT_EQ(window->Button1.Caption(), "Start");
  EXPECT_EQ(window->ComboBox1.ItemHeight(), 13);
  EXPECT_EQ(window->ComboBox2.ItemHeight(), 13);
  EXPECT_EQ(form.ActiveControl(), &window->ComboBox1);

  // Stopped by the create handler before it could tick; period and tag as
  // created.
  EXPECT_FALSE(window->Timer1->Enabled());
  EXPECT_EQ(window->Timer1->Interval(), 1000);
  EXPECT_EQ(window->Timer1->Tag(), 0);
  EXPECT_FALSE(window->ComPort1.Connected());
  EXPECT_EQ(window->ComPort1.Owner(), window.get());
}

TEST_F(MainFormTest, BrowseButtonShowsAnOpenedYellowFolder) {
  auto window = Create();
  const ui::Picture picture = window->BitBtn1.GetPicture();
  ASSERT_TRUE(picture.Valid());
  EXPECT_EQ(picture.width, 16);
  EXPECT_EQ(picture.height, 16);
  // Row 15 is the last of 16, so this is the bottom left pixel, whose colour the conversion below
  // turns transparent.
  EXPECT_EQ(picture.At(0, 15), 0xFFC0C0C0u) << "light grey, the transparent colour";
  int yellow = 0;
  int transparent = 0;
  for (const uint32_t pixel : picture.pixels) yellow += pixel == 0xFFFFFF00u;
  for (const uint32_t pixel : ui::WithBottomLeftTransparent(picture).pixels) {
    // All 32 bits must be zero, the alpha byte included; an opaque black pixel, 0xFF000000, would
    // not be counted.
    transparent += pixel == 0;
  }
  // Loose bounds out of 256 pixels: enough yellow to be a folder, and a transparent part that is
  // neither missing nor nearly the whole picture. Small changes to the drawing stay within them.
  EXPECT_GT(yellow, 40);
  EXPECT_GT(transparent, 60);
  EXPECT_LT(transparent, 200);
}

// ----------------------------------------------------------------- start-up

TEST_F(MainFormTest, BaudRateListHoldsTheTenRatesWithTheirValues) {
  auto window = Create();
  const std::pair<const char*, cport::TBaudRate> rates[] = {
      {"1200", cport::br1200},     {"2400", cport::br2400},   {"4800", cport::br4800},
      {"9600", cport::br9600},     {"14400", cport::br14400}, {"19200", cport::br19200},
      {"38400", cport::br38400},   {"56000", cport::br56000}, {"57600", cport::br57600},
      {"115200", cport::br115200},
  };
  const ui::ComboBox& list = window->ComboBox2;
  // Guards the loop, which reads ten rows of the table and ten items of the list.
  ASSERT_EQ(list.Count(), 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(list.ItemText(i), rates[i].first);
    EXPECT_EQ(list.ItemData(i), rates[i].second) << rates[i].first;
  }
}

struct StartCase {
  const char* name;
  std::vector<std::string> installed;
  std::optional<std::string> ini;  // nullopt: no settings file
  std::vector<std::string> listed;
  const char* port;
  const char* baudRate;
  const char* fileName;
};

// GoogleTest finds this overload by the parameter's type and prints the case's name in its output;
// without it a case would be shown as raw bytes.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class StartTable : public MainFormTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartTable, AppliesTheSettingsFile) {
  const StartCase& c = GetParam();
  // Both the ports and the settings file must be in place before Create(), which reads them while
  // the window is being built.
  ports_.names = c.installed;
  if (c.ini) PutIni(*c.ini);
  auto window = Create();
  EXPECT_EQ(Items(window->ComboBox1), c.listed);
  EXPECT_EQ(window->ComboBox1.Text(), c.port);
  EXPECT_EQ(window->ComboBox2.Text(), c.baudRate);
  EXPECT_EQ(window->Edit1.Text(), c.fileName);
  EXPECT_TRUE(toolkit_.Messages().empty());
  EXPECT_FALSE(toolkit_.Terminated());
  // The start reads and never writes.
  if (c.ini) {
    // Holds for the cases that fall back to a default too: a stored COM7 that is not installed
    // shows as COM1 in the window but stays COM7 in the file until a close saves it.
    EXPECT_EQ(Ini(), *c.ini);
  } else {
    EXPECT_FALSE(fs::exists(IniPath()));
  }
}

// Each row follows the field order of StartCase. The ports are listed sorted as text, not by
// number: COM2, COM10, COM1 come out as COM1, COM10, COM2, since "1" sorts before "2". A stored
// value that matches no item leaves the default, the first port or 19200. Spaces right after the
// equals sign are dropped when a file name is read.
const StartCase kStartCases[] = {
    {"no settings file: first port, 19200, no name",
     {"COM2", "COM10", "COM1"},
     std::nullopt,
     {"COM1", "COM10", "COM2"},
     "COM1",
     "19200",
     ""},
    {"stored values",
     {"COM1", "COM2", "COM3"},
     "[General]\r\nPort=COM3\r\nBaudrate=115200\r\nFilename=/data/log.bin\r\n",
     {"COM1", "COM2", "COM3"},
     "COM3",
     "115200",
     "/data/log.bin"},
    {"port letter case ignored",
     {"COM1", "COM3"},
     "[General]\r\nPort=com3\r\n",
     {"COM1", "COM3"},
     "COM3",
     "19200",
     ""},
    {"hand-edited lower case names",
     {"COM1", "COM2"},
     "[general]\r\nport=com2\r\nbaudrate=9600\r\nfilename=  x.bin\r\n",
     {"COM1", "COM2"},
     "COM2",
     "9600",
     "x.bin"},
    {"port no longer installed",
     {"COM1", "COM2"},
     "[General]\r\nPort=COM7\r\n",
     {"COM1", "COM2"},
     "COM1",
     "19200",
     ""},
    {"baud rate not offered",
     {"COM1"},
     "[General]\r\nBaudrate=300\r\n",
     {"COM1"},
     "COM1",
     "19200",
     ""},
    {"baud rate must match whole",
     {"COM1"},
     "[General]\r\nBaudrate=1920\r\n",
     {"COM1"},
     "COM1",
     "19200",
     ""},
    {"empty values keep the defaults",
     {"COM1", "COM2"},
     "[General]\r\nPort=\r\nBaudrate=\r\nFilename=\r\n",
     {"COM1", "COM2"},
     "COM1",
     "19200",
     ""},
    {"other section ignored",
     {"COM1", "COM2"},
     "[Other]\r\nPort=COM2\r\n",
     {"COM1", "COM2"},
     "COM1",
     "19200",
     ""},
    {"first of equal items",
     {"COM1", "com1"},
     "[General]\r\nPort=Com1\r\n",
     {"COM1", "com1"},
     "COM1",
     "19200",
     ""},
    {"file name unchanged",
     {"COM1"},
     "[General]\r\nFilename=rel\\sub dir/ä.bin\r\n",
     {"COM1"},
     "COM1",
     "19200",
     "rel\\sub dir/ä.bin"},
};

INSTANTIATE_TEST_SUITE_P(Cases, StartTable, ::testing::ValuesIn(kStartCases), [](const auto& info) {
  std::string n = info.param.name;
  for (char& ch : n) {
    // GoogleTest accepts only letters, digits and underscores in these names and needs them to be
    // unique, so two cases must not differ in punctuation alone. "port no longer installed"
    // becomes "port_no_longer_installed". The cast matters because isalnum is undefined for a
    // negative char.
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return n;
});

TEST_F(MainFormTest, SettingsFileIsNotLookedForInTheCurrentFolder) {
  app::test::TempFolder cwd;
  app::test::WriteWholeFile(app::test::JoinPath(cwd.Path(), "Tessrin.ini"),
                            "[General]\r\nPort=COM2\r\n");
  const fs::path before = fs::current_path();
  // The current folder belongs to the whole process, so it is put back right after the window is
  // built, before any check and before the temporary folder is removed.
  fs::current_path(cwd.Path());
  auto window = Create();
  fs::current_path(before);
  // COM1 is the default; COM2 here would mean that the file in the current folder had been read.
  EXPECT_EQ(window->ComboBox1.Text(), "COM1");
}

TEST_F(MainFormTest, NoInstalledPortWarnsAndEndsWithoutTouchingTheSettings) {
  ports_.names.clear();
  // The answer is queued ahead of the run, because the box opens during start-up, inside
  // RunApplication.
  toolkit_.ExpectMessage(DialogResult::Ok);
  bool loopRan = false;
  toolkit_.SetRunLoop([&] { loopRan = true; });

  EXPECT_EQ(app::RunApplication(toolkit_, files_, &driver_), 0);

  ASSERT_EQ(toolkit_.Messages().size(), 1u);
  const ui::MessageBoxRequest& box = toolkit_.Messages()[0].request;
  EXPECT_EQ(box.text, "Es wurden keine installierten COM-Ports gefunden!");
  EXPECT_EQ(box.caption, "Warnung");
  EXPECT_EQ(box.icon, ui::MessageIcon::Warning);
  ASSERT_EQ(box.buttons.size(), 1u);
  EXPECT_EQ(box.buttons[0].caption, "OK");
  EXPECT_TRUE(toolkit_.Terminated());
  EXPECT_FALSE(loopRan) << "the window is never shown";
  EXPECT_TRUE(fs::is_empty(folder_.Path())) << "no settings file created";
}

TEST_F(MainFormTest, EnumerationErrorIsShownAndTheWindowStaysEmpty) {
  ports_.openResult = 5;
  // Valid values that would show up if start-up went on after the error: COM2 and 9600 can both be
  // offered. An empty window therefore proves that neither the lists were filled nor the file
  // applied.
  PutIni("[General]\r\nPort=COM2\r\nBaudrate=9600\r\nFilename=x.bin\r\n");
  bool shownEmpty = false;
  toolkit_.ExpectMessage(DialogResult::Ok);
  toolkit_.SetRunLoop([&] {
    HeadlessForm& form = *toolkit_.Forms().at(0);
    auto* port = form.Find<ui::ComboBox>("ComboBox1");
    auto* baud = form.Find<ui::ComboBox>("ComboBox2");
    auto* edit = form.Find<ui::Edit>("Edit1");
    shownEmpty = form.Visible() && port->Count() == 0 && port->ItemIndex() == -1 &&
                 baud->Count() == 0 && baud->ItemIndex() == -1 && edit->Text().empty();
    form.Close();
  });

  EXPECT_EQ(app::RunApplication(toolkit_, files_, &driver_), 0);

  EXPECT_TRUE(shownEmpty);
  // At least one, as only the error from start-up is examined here; messages after it are left
  // open.
  ASSERT_GE(toolkit_.Messages().size(), 1u);
  const ui::MessageBoxRequest& box = toolkit_.Messages()[0].request;
  EXPECT_EQ(box.caption, "Tessrin") << "the application title";
  EXPECT_EQ(box.icon, ui::MessageIcon::Error);
  EXPECT_EQ(box.text, "Registry error (win error code: 5)") << "ends in ')': no full stop added";
  EXPECT_FALSE(toolkit_.Terminated());
}

// ----------------------------------------------------------------- closing

TEST_F(MainFormTest, ClosingWritesTheThreeKeysAndKeepsTheUsersLines) {
  PutIni("; notes\r\n[Mine]\r\nkeep=1\r\n\r\n[General]\r\nPort=COM7\r\n");
  auto window = Create();
  ASSERT_EQ(window->ComboBox1.Text(), "COM1") << "COM7 is gone";
  // Items count from 0, so 8 is the ninth rate, 57600.
  window->ComboBox2.SetItemIndex(8);
  window->Edit1.SetText("  rel/out.bin ");
  ASSERT_TRUE(window->Form().Close());
  // The port on show is what gets saved, so COM7 is overwritten in its own line, while the two
  // missing keys are added at the end of the section. The spaces around the file name are written
  // as typed.
  EXPECT_EQ(Ini(),
            "; notes\r\n[Mine]\r\nkeep=1\r\n\r\n[General]\r\nPort=COM1\r\nBaudrate=57600\r\n"
            "Filename=  rel/out.bin \r\n");
  EXPECT_TRUE(toolkit_.Messages().empty());
}

TEST_F(MainFormTest, FirstRunCreatesTheFileAndTheNextRunReadsIt) {
  {
    // The inner block destroys the first window before the second is created, so the second can
    // know the values only from the file.
    auto window = Create();
    window->ComboBox1.SetItemIndex(1);
    window->Edit1.SetText("/tmp/capture.bin");
    ASSERT_TRUE(window->Form().Close());
  }
  // The baud rate was never touched, yet its default is written: a save stores all three keys, not
  // just the changed ones.
  EXPECT_EQ(Ini(), "[General]\r\nPort=COM2\r\nBaudrate=19200\r\nFilename=/tmp/capture.bin\r\n");
  auto again = Create();
  EXPECT_EQ(again->ComboBox1.Text(), "COM2");
  EXPECT_EQ(again->Edit1.Text(), "/tmp/capture.bin");
}

TEST_F(MainFormTest, FailedWriteKeepsTheWindowOpenAndTheNextCloseRetries) {
  // A folder where the settings file should be: it can be neither read nor
  // replaced.
  fs::create_directory(IniPath());
  auto window = Create();
  EXPECT_EQ(window->ComboBox1.Text(), "COM1") << "an unreadable file reads as empty";
  // Shown first, so that the check for a window still visible after the refused close means
  // something.
  window->Form().Show();

  toolkit_.ExpectMessage(DialogResult::Ok);
  EXPECT_FALSE(window->Form().Close());
  EXPECT_TRUE(window->Form().Visible());
  ASSERT_EQ(toolkit_.Messages().size(), 1u);
  const ui::MessageBoxRequest& box = toolkit_.Messages()[0].request;
  EXPECT_EQ(box.text, "nach " + IniPath() + " kann nicht geschrieben werden.");
  EXPECT_EQ(box.icon, ui::MessageIcon::Error);

  // One queued answer serves one box, so each failing close needs its own.
  toolkit_.ExpectMessage(DialogResult::Ok);
  EXPECT_FALSE(window->Form().Close()) << "every attempt repeats the error";
  EXPECT_EQ(toolkit_.Messages().size(), 2u);

  // With the folder out of the way the path can be written. No answer is queued this time, because
  // a successful close asks nothing.
  fs::remove(IniPath());
  EXPECT_TRUE(window->Form().Close());
  EXPECT_EQ(Ini(), "[General]\r\nPort=COM1\r\nBaudrate=19200\r\nFilename=\r\n");
}

// The three keys go to disk in one replace: a failed one leaves the file as
// it was, a good one writes them all.
TEST_F(MainFormTest, TheSettingsAreSavedInOneWriteThatFailsOrSucceedsWhole) {
  PutIni("[General]\r\nPort=COM1\r\nBaudrate=9600\r\nFilename=old\r\n");
  auto window = Create();
  window->ComboBox1.SetItemIndex(2);
  window->ComboBox2.SetItemIndex(0);
  window->Edit1.SetText("new");
  // Set after start-up, which does not write, so the first replace is the one made by the close
  // below. All three values differ from the file by then, so a partial save would show.
  files_.failAt = 1;
  toolkit_.ExpectMessage(DialogResult::Ok);
  EXPECT_FALSE(window->Form().Close());
  EXPECT_EQ(Ini(), "[General]\r\nPort=COM1\r\nBaudrate=9600\r\nFilename=old\r\n");
  EXPECT_EQ(files_.replaces, 1);

  // The second replace, counted as 2, no longer equals failAt and goes through. The window has
  // kept the values chosen before the failure, so they need not be entered again.
  EXPECT_TRUE(window->Form().Close());
  EXPECT_EQ(Ini(), "[General]\r\nPort=COM3\r\nBaudrate=1200\r\nFilename=new\r\n");
  EXPECT_EQ(files_.replaces, 2) << "one replace per save";
}

TEST_F(MainFormTest, RunEndsWithExitCodeZeroAfterTheWindowClosed) {
  bool closed = false;
  toolkit_.SetRunLoop([&] {
    HeadlessForm& form = *toolkit_.Forms().at(0);
    EXPECT_TRUE(form.Visible());
    EXPECT_EQ(toolkit_.Title(), "Tessrin");
    EXPECT_EQ(toolkit_.Icon(), "tessrin");
    closed = form.Close();
  });
  EXPECT_EQ(app::RunApplication(toolkit_, files_, &driver_), 0);
  EXPECT_TRUE(closed);
  // Closing saves even when the user changed nothing, so a plain run leaves a file with the
  // defaults and an empty name.
  EXPECT_EQ(Ini(), "[General]\r\nPort=COM1\r\nBaudrate=19200\r\nFilename=\r\n");
}

// ----------------------------------------------------------- browse button

TEST_F(MainFormTest, BrowseCancelledLeavesTheName) {
  auto window = Create();
  window->Edit1.SetText(" rel/x.bin ");
  toolkit_.ExpectFileDialog(std::nullopt);
  // Clicks the control itself, so the link from the button to its handler is tested along with the
  // handler.
  ASSERT_TRUE(FormOf(*window).Find<ui::headless::HeadlessBitmapButton>("BitBtn1")->Click());
  ASSERT_EQ(toolkit_.FileDialogs().size(), 1u);
  const ui::headless::FileDialogRecord& dialog = toolkit_.FileDialogs()[0];
  EXPECT_EQ(dialog.fileName, " rel/x.bin ") << "as typed, not trimmed";
  EXPECT_EQ(dialog.filter, "Alle Dateien|*.*");
  EXPECT_EQ(dialog.options, ui::OptionHideReadOnly | ui::OptionPathMustExist |
                                ui::OptionNoReadOnlyReturn | ui::OptionEnableSizing)
      << "a new name may be typed; nothing asked about an existing file";
  EXPECT_EQ(dialog.title, "") << "the platform's default title";
  EXPECT_EQ(window->Edit1.Text(), " rel/x.bin ");
}

TEST_F(MainFormTest, BrowseConfirmedSetsTheFullPath) {
  auto window = Create();
  window->Edit1.SetText("x.bin");
  toolkit_.ExpectFileDialog(app::test::JoinPath(folder_.Path(), "x.bin"));
  ASSERT_TRUE(FormOf(*window).Find<ui::headless::HeadlessBitmapButton>("BitBtn1")->Click());
  EXPECT_EQ(window->Edit1.Text(), app::test::JoinPath(folder_.Path(), "x.bin"));
  // The next use starts from that name.
  toolkit_.ExpectFileDialog(std::nullopt);
  // Calls the handler directly, as the button's link to it is already covered. The dialog is
  // cancelled; what counts is the name it was opened with, found in the second record, index 1.
  window->BitBtn1Click();
  EXPECT_EQ(toolkit_.FileDialogs().at(1).fileName, app::test::JoinPath(folder_.Path(), "x.bin"));
}

}  // namespace
