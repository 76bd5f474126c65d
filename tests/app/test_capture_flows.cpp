// Start and stop of a recording: the start reaction's checks and questions
// for every kind of target, the deferral, and clicks that overtake it.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "test_capture_fixture.h"

namespace app::test {
namespace {

namespace fs = std::filesystem;
using ui::DialogResult;
using namespace std::string_literals;

constexpr const char* kNoTarget = "Es wurde keine Zieldatei angegeben";
constexpr const char* kOverwrite =
    "Die angegebene Datei existiert bereits. Soll sie überschrieben werden?";
constexpr const char* kCreatePath = "Der angegebene Pfad existiert nicht. Soll er erstellt werden?";
constexpr const char* kOpenFailed = "Beim Öffnen der Datei ist ein Fehler aufgetreten!";
constexpr const char* kCannotCreate = "Das Verzeichnis kann nicht erstellt werden.";

// What the start reaction leaves behind.
enum class Outcome {
  Recording,     // file open, controls locked
  Abandoned,     // port closed, the stop reaction pending
  FailedOpen,    // port closed, "Stop" and locked controls until the stop reaction
  PortLeftOpen,  // the error shown, the port open, the window idle
};

enum class Answer { Yes, No, Ok, Escape };

struct StartCase {
  const char* name;
  // The text of Edit1; "@" stands for the test's folder.
  std::string target;
  // Prepares the folder (files, folders) before the click.
  std::function<void(const std::string& folder)> prepare = {};
  std::vector<Answer> answers = {};
  std::vector<std::string> texts = {};  // every box shown, in order
  Outcome outcome = Outcome::Recording;
  // The file the recording goes to ("@" as above); empty: none is created.
  std::string createdFile = {};
  // Folders that must exist, or must not, afterwards.
  std::vector<std::string> foldersMade = {};
  std::vector<std::string> foldersNotMade = {};
  bool relative = false;  // run in the test's folder as working directory
};

// "@" becomes the folder, "/" the platform's separator.
std::string Expand(const std::string& text, const std::string& folder) {
  std::string out;
  for (char c : text) {
    if (c == '@') {
      out += folder;
#ifdef _WIN32
    } else if (c == '/') {
      out += '\\';
#endif
    } else {
      out += c;
    }
  }
  return out;
}

void WriteOld(const std::string& folder, const std::string& name) {
  WriteWholeFile(JoinPath(folder, name), "old contents");
}

const std::string kLongName = std::string(200, 'd');
// Seven missing folders, 287 characters.
const std::string kLongFolders = [] {
  std::string path;
  for (char c = 'a'; c < 'h'; ++c) path += std::string(40, c) + "/";
  return path;
}();

std::vector<StartCase> StartCases() {
  return {
      {"NewFileInExistingFolder", "@/log.bin", {}, {}, {}, Outcome::Recording, "@/log.bin"},
      {"ExistingFileAnsweredYesIsTruncated",
       "@/log.bin",
       [](auto& f) { WriteOld(f, "log.bin"); },
       {Answer::Yes},
       {kOverwrite},
       Outcome::Recording,
       "@/log.bin"},
      {"ExistingFileAnsweredNoStaysUntouched",
       "@/log.bin",
       [](auto& f) { WriteOld(f, "log.bin"); },
       {Answer::No},
       {kOverwrite},
       Outcome::Abandoned},
      {"ExistingFileAnsweredEscapeStaysUntouched",
       "@/log.bin",
       [](auto& f) { WriteOld(f, "log.bin"); },
       {Answer::Escape},
       {kOverwrite},
       Outcome::Abandoned},
      {"EmptyName", "", {}, {Answer::Ok}, {kNoTarget}, Outcome::Abandoned},
      {"BlanksOnlyName", " \t  \r\n", {}, {Answer::Ok}, {kNoTarget}, Outcome::Abandoned},
      {"ControlCharactersAndBlanksAroundAreTrimmed",
       " \t\x01@/log.bin \r\n\x1f",
       {},
       {},
       {},
       Outcome::Recording,
       "@/log.bin"},
      {"ExistingFolderAsNameIsNoFile",
       "@/folder",
       [](auto& f) { fs::create_directory(JoinPath(f, "folder")); },
       {Answer::Ok},
       {kOpenFailed},
       Outcome::FailedOpen},
      {"MissingFolderAnsweredYesIsCreated",
       "@/neu/log.bin",
       {},
       {Answer::Yes},
       {kCreatePath},
       Outcome::Recording,
       "@/neu/log.bin",
       {"@/neu"}},
      {"MissingFolderAnsweredNo",
       "@/neu/log.bin",
       {},
       {Answer::No},
       {kCreatePath},
       Outcome::Abandoned,
       "",
       {},
       {"@/neu"}},
      {"MissingFolderAnsweredEscape",
       "@/neu/log.bin",
       {},
       {Answer::Escape},
       {kCreatePath},
       Outcome::Abandoned,
       "",
       {},
       {"@/neu"}},
      {"MissingFoldersAreCreatedOutermostFirst",
       "@/a/b/c/x.bin",
       {},
       {Answer::Yes},
       {kCreatePath},
       Outcome::Recording,
       "@/a/b/c/x.bin",
       {"@/a", "@/a/b", "@/a/b/c"}},
#ifndef _WIN32
      // ":" is an ordinary character of a Linux name, no drive.
      {"ColonIsPartOfTheFolderName",
       "@/a:b/x.bin",
       {},
       {Answer::Yes},
       {kCreatePath},
       Outcome::Recording,
       "@/a:b/x.bin",
       {"@/a:b"}},
#endif
      {"BareNameAnsweredNo",
       "log.bin",
       {},
       {Answer::No},
       {kCreatePath},
       Outcome::Abandoned,
       "",
       {},
       {},
       true},
      {"BareNameAnsweredYesCannotCreateTheEmptyFolder",
       "log.bin",
       {},
       {Answer::Yes, Answer::Ok},
       {kCreatePath, kCannotCreate},
       Outcome::PortLeftOpen,
       "",
       {},
       {},
       true},
      {"RelativeFolderWithEmptyParent",
       "sub/x.bin",
       {},
       {Answer::Yes, Answer::Ok},
       {kCreatePath, kCannotCreate},
       Outcome::PortLeftOpen,
       "",
       {},
       {"@/sub"},
       true},
      // Two characters count as a drive: taken as created, so the open fails.
      {"TwoCharacterFolderCountsAsCreated",
       "ab/x.bin",
       {},
       {Answer::Yes, Answer::Ok},
       {kCreatePath, kOpenFailed},
       Outcome::FailedOpen,
       "",
       {},
       {"@/ab"},
       true},
      // Refused before any question: never opened under the name cut at the
      // NUL, nor asked about it.
      {"NulByteInTheNameIsRefused",
       "@/a\0b.bin"s,
       {},
       {Answer::Ok},
       {kOpenFailed},
       Outcome::FailedOpen,
       "",
       {},
       {"@/a"}},
      {"NulByteBehindAnExistingFileIsRefused",
       "@/log.bin\0x"s,
       [](auto& f) { WriteOld(f, "log.bin"); },
       {Answer::Ok},
       {kOpenFailed},
       Outcome::FailedOpen},
      // Too long to be recorded into: no question, and no folder made for it.
      {"TooLongNameInMissingFoldersMakesNoFolder",
       "@/" + kLongFolders + "x.bin",
       {},
       {Answer::Ok},
       {kOpenFailed},
       Outcome::FailedOpen,
       "",
       {},
       {"@/" + kLongFolders.substr(0, 40)}},
      {"RelativeNameInExistingFolder",
       "sub/x.bin",
       [](auto& f) { fs::create_directory(JoinPath(f, "sub")); },
       {},
       {},
       Outcome::Recording,
       "@/sub/x.bin",
       {},
       {},
       true},
  };
}

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class StartReaction : public CaptureTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartReaction, LeavesTheWindowAsTheTargetAndTheAnswersSay) {
  const StartCase& c = GetParam();
  const std::string dir = fs::weakly_canonical(folder.Path()).string();
  std::optional<WorkingDirectory> cwd;
  if (c.relative) cwd.emplace(dir);
  if (c.prepare) c.prepare(dir);
  const std::string before = ReadWholeFile(JoinPath(dir, "log.bin"));

  CaptureWindow& w = Window();
  for (Answer a : c.answers) {
    if (a == Answer::Escape) {
      toolkit.ExpectMessageEscape();
    } else {
      toolkit.ExpectMessage(a == Answer::Yes  ? DialogResult::Yes
                            : a == Answer::No ? DialogResult::No
                                              : DialogResult::Ok);
    }
  }
  w.Edit1.SetText(Expand(c.target, dir));
  Click();
  EXPECT_TRUE(w.ComPort1.Connected());
  EXPECT_TRUE(toolkit.Messages().empty()) << "nothing is asked before the tick";
  Tick();

  EXPECT_EQ(MessageTexts(), c.texts);
  switch (c.outcome) {
    case Outcome::Recording:
      EXPECT_TRUE(w.ComPort1.Connected());
      EXPECT_TRUE(w.FRecording);
      EXPECT_EQ(w.Button1.Caption(), "Stop");
      EXPECT_EQ(w.LockSetEnabled(), 0);
      EXPECT_FALSE(w.Timer1->Enabled());
      break;
    case Outcome::Abandoned:
      EXPECT_FALSE(w.ComPort1.Connected());
      EXPECT_FALSE(w.FRecording);
      EXPECT_EQ(w.Button1.Caption(), "Start");
      EXPECT_EQ(w.LockSetEnabled(), 1);
      EXPECT_TRUE(w.Timer1->Enabled());
      EXPECT_EQ(w.Timer1->Tag(), 1);
      break;
    case Outcome::FailedOpen:
      EXPECT_FALSE(w.ComPort1.Connected());
      EXPECT_FALSE(w.FRecording);
      EXPECT_EQ(w.Button1.Caption(), "Stop");
      EXPECT_EQ(w.LockSetEnabled(), 0);
      EXPECT_TRUE(w.Timer1->Enabled());
      EXPECT_EQ(w.Timer1->Tag(), 1);
      break;
    case Outcome::PortLeftOpen:
      EXPECT_TRUE(w.ComPort1.Connected());
      EXPECT_FALSE(w.FRecording);
      EXPECT_EQ(w.Button1.Caption(), "Start");
      EXPECT_EQ(w.LockSetEnabled(), 1);
      EXPECT_FALSE(w.Timer1->Enabled());
      break;
  }
  if (!toolkit.Messages().empty() && c.outcome == Outcome::PortLeftOpen) {
    const ui::MessageBoxRequest& shown = toolkit.Messages().back().request;
    EXPECT_EQ(shown.caption, "Tessrin");
    EXPECT_EQ(shown.icon, ui::MessageIcon::Error);
  }

  if (c.createdFile.empty()) {
    EXPECT_EQ(w.FCaptureFile, fileio::kNoFile);
    EXPECT_EQ(files.openFiles, 0);
    EXPECT_EQ(ReadWholeFile(JoinPath(dir, "log.bin")), before)
        << "an existing file stays untouched";
  } else {
    const std::string created = Expand(c.createdFile, dir);
    EXPECT_TRUE(fs::is_regular_file(created)) << created;
    EXPECT_EQ(fs::file_size(created), 0u) << "created empty, or truncated";
  }
  for (const std::string& f : c.foldersMade) EXPECT_TRUE(fs::is_directory(Expand(f, dir))) << f;
  for (const std::string& f : c.foldersNotMade) EXPECT_FALSE(fs::exists(Expand(f, dir))) << f;

  // The end of each road: the pending stop reaction makes the window idle,
  // a recording stops with a click, a port left open closes with one.
  if (c.outcome == Outcome::Recording || c.outcome == Outcome::PortLeftOpen) Click();
  EXPECT_FALSE(w.ComPort1.Connected());
  Tick();
  EXPECT_FALSE(w.FRecording);
  EXPECT_EQ(w.Button1.Caption(), "Start");
  EXPECT_EQ(w.LockSetEnabled(), 1);
  EXPECT_FALSE(w.Timer1->Enabled());
  EXPECT_EQ(w.FCaptureFile, fileio::kNoFile);
  EXPECT_EQ(files.openFiles, 0);
  EXPECT_EQ(toolkit.PendingAnswers(), 0u);
  EXPECT_EQ(MessageTexts(), c.texts) << "nothing more is shown";
}

INSTANTIATE_TEST_SUITE_P(Targets, StartReaction, ::testing::ValuesIn(StartCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ long names

// The longest name that is opened, and one character more, which is refused
// rather than opened under a shortened name.
TEST_F(CaptureTest, NamesLongerThan259CharactersAreRefused) {
  const std::string dir = JoinPath(folder.Path(), kLongName);
  fs::create_directory(dir);
  for (std::size_t length : {259u, 260u}) {
    SCOPED_TRACE(length);
    const std::string target = JoinPath(dir, std::string(length - dir.size() - 1, 'x'));
    ASSERT_EQ(target.size(), length);
    if (length == 260) toolkit.ExpectMessage(DialogResult::Ok);
    Window().Edit1.SetText(target);
    Click();
    Tick();
    EXPECT_EQ(Window().FRecording, length == 259);
    EXPECT_EQ(fs::exists(target), length == 259);
    if (length == 259) {
      Click();
    } else {
      ASSERT_EQ(MessageTexts(), std::vector<std::string>{kOpenFailed});
    }
    Tick();
    // Once the stop reaction has closed it (Windows removes no open file).
    if (length == 259) fs::remove(target);
    // Nothing under any other name either.
    EXPECT_TRUE(fs::is_empty(dir));
  }
}

// Characters, not bytes, count: a name of 120 umlauts is 240 bytes long.
TEST_F(CaptureTest, TheLimitCountsCharactersNotBytes) {
  std::string name;
  for (int i = 0; i < 120; ++i) name += "ä";
  const std::string target = JoinPath(folder.Path(), name);
  ASSERT_GT(target.size(), 259u);
  StartRecording(target);
  EXPECT_TRUE(fs::exists(FsPath(target)));
}

// Bytes that are no UTF-8 count one character each (as in the name's own
// single-byte code page), never none: such a name cannot slip past the limit.
TEST_F(CaptureTest, BytesThatAreNoUtf8CountOneCharacterEach) {
  const std::string dir = JoinPath(folder.Path(), "stray");
  fs::create_directory(FsPath(dir));
  const std::string target = JoinPath(dir, std::string(260 - dir.size() - 1, '\x80'));
  ASSERT_EQ(target.size(), 260u);
  toolkit.ExpectMessage(DialogResult::Ok);
  Window().Edit1.SetText(target);
  Click();
  Tick();
  EXPECT_FALSE(Window().FRecording);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{kOpenFailed});
  Tick();
  EXPECT_TRUE(fs::is_empty(FsPath(dir)));
}

// ----------------------------------------------------------- the button

TEST_F(CaptureTest, StartHandsTheChosenPortAndBaudRateToThePortWithTheWindowsSettings) {
  CaptureWindow& w = Window();
  auto& ports = dynamic_cast<ui::headless::HeadlessComboBox&>(w.ComboBox1);
  auto& rates = dynamic_cast<ui::headless::HeadlessComboBox&>(w.ComboBox2);
  ASSERT_TRUE(ports.Choose(1));
  ASSERT_TRUE(rates.Choose(9));  // 115200
  StartRecording(Path("log.bin"));

  EXPECT_EQ(w.ComPort1.Port(), "COM2");
  EXPECT_EQ(w.ComPort1.BaudRate(), cport::br115200);
  cport::sim::SimDevice& device = Device("COM2");
  const cport::LineSettings line = device.LastLineSettings();
  EXPECT_EQ(line.BaudRate, 115200u);
  EXPECT_EQ(line.ByteSize, 8);
  EXPECT_EQ(line.Parity, 0);
  EXPECT_EQ(line.StopBits, 0);
  // Binary only: no handshake of any kind, DTR and RTS held off.
  EXPECT_EQ(line.Flags, cport::kDcbBinary);
  // The ten events, without the two user events.
  EXPECT_EQ(device.EventMask(), 0x05FFu);
  Click();
  Tick();
}

TEST_F(CaptureTest, AFailedOpenShowsTheComponentsErrorAndLeavesTheWindowIdle) {
  StartRecording(Path("log.bin"));
  Device().Inject("12345");
  ASSERT_TRUE(WaitForCount(5));
  Click();
  Tick();

  driver.SetBusy("COM1", true);
  toolkit.ExpectMessage(DialogResult::Ok);
  Click();
  CaptureWindow& w = Window();
  ASSERT_EQ(toolkit.Messages().size(), 1u);
  EXPECT_EQ(toolkit.Messages()[0].request.text, "Unable to open com port (win error code: 16)");
  EXPECT_EQ(toolkit.Messages()[0].request.caption, "Tessrin");
  EXPECT_FALSE(w.ComPort1.Connected());
  EXPECT_EQ(w.Label5.Text(), "0 Bytes") << "the count is reset before the open";
  EXPECT_FALSE(w.Timer1->Enabled());
  EXPECT_EQ(w.Button1.Caption(), "Start");
  EXPECT_EQ(w.LockSetEnabled(), 1);
}

TEST_F(CaptureTest, WithoutASelectedBaudRateNothingIsOpened) {
  CaptureWindow& w = Window();
  w.ComboBox2.SetItemIndex(-1);
  w.Edit1.SetText(Path("log.bin"));
  toolkit.ExpectMessage(DialogResult::Ok);
  Click();
  ASSERT_EQ(MessageTexts(), std::vector<std::string>{"List index out of bounds (-1)"});
  EXPECT_FALSE(w.ComPort1.Connected());
  EXPECT_EQ(driver.DeviceOf("COM1"), nullptr);
}

// Start, and Start again before the tick: the second click closes the port,
// and the stop reaction takes the place of the start reaction at the end of
// the first countdown.
TEST_F(CaptureTest, TwoStartClicksWithin100MsCloseThePortAndCreateNoFile) {
  CaptureWindow& w = Window();
  w.Edit1.SetText(Path("log.bin"));
  Click();
  toolkit.Advance(60);
  EXPECT_EQ(w.Button1.Caption(), "Start");
  Click();
  EXPECT_FALSE(w.ComPort1.Connected());
  EXPECT_EQ(w.Timer1->Tag(), 1);
  toolkit.Advance(39);
  EXPECT_TRUE(w.Timer1->Enabled()) << "the countdown was kept, not restarted";
  toolkit.Advance(1);
  EXPECT_FALSE(w.Timer1->Enabled());
  EXPECT_EQ(w.Button1.Caption(), "Start");
  EXPECT_EQ(w.LockSetEnabled(), 1);
  EXPECT_FALSE(fs::exists(Path("log.bin")));
  EXPECT_TRUE(toolkit.Messages().empty());
  toolkit.Advance(1000);
  EXPECT_FALSE(w.ComPort1.Connected());
}

// Stop, and a click again before the tick: the port is closed, so the click
// starts a new recording; its start reaction takes the stop reaction's place
// and asks about the file of the recording just stopped.
TEST_F(CaptureTest, AClickWithin100MsOfStopStartsANewRecordingThatAsksAboutTheFile) {
  for (DialogResult answer : {DialogResult::Yes, DialogResult::No}) {
    SCOPED_TRACE(answer == DialogResult::Yes ? "Yes" : "No");
    toolkit.ClearRecords();
    StartRecording(Path("log.bin"));
    Device().Inject("first");
    ASSERT_TRUE(WaitForCount(5));
    CaptureWindow& w = Window();
    Click();  // Stop
    EXPECT_FALSE(w.ComPort1.Connected());
    EXPECT_TRUE(w.FRecording) << "stopping";
    toolkit.Advance(50);
    Click();  // finds the port closed: a start
    EXPECT_TRUE(w.ComPort1.Connected());
    EXPECT_EQ(w.Label5.Text(), "0 Bytes");
    EXPECT_EQ(w.Timer1->Tag(), 0);

    bool handleClosedWhileAsking = false;
    toolkit.ExpectMessage(answer, [&] { handleClosedWhileAsking = files.openFiles == 0; });
    toolkit.Advance(50);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{kOverwrite});
    EXPECT_TRUE(handleClosedWhileAsking) << "the earlier handle goes first";
    if (answer == DialogResult::Yes) {
      EXPECT_TRUE(w.FRecording);
      EXPECT_EQ(fs::file_size(Path("log.bin")), 0u);
      Device().Inject("second");
      ASSERT_TRUE(WaitForCount(6));
      EXPECT_EQ(ReadWholeFile(Path("log.bin")), "second");
      Click();
    } else {
      EXPECT_FALSE(w.ComPort1.Connected());
      EXPECT_EQ(ReadWholeFile(Path("log.bin")), "first");
    }
    Tick();
    EXPECT_EQ(w.Button1.Caption(), "Start");
    EXPECT_EQ(w.LockSetEnabled(), 1);
    EXPECT_EQ(files.openFiles, 0);
    fs::remove(Path("log.bin"));
  }
}

// Stop closes the port at once; the file is closed and the controls are
// unlocked by the stop reaction 100 ms later.
TEST_F(CaptureTest, StopKeepsTheCountAndClosesTheFileAtTheTick) {
  StartRecording(Path("log.bin"));
  Device().Inject("abc");
  ASSERT_TRUE(WaitForCount(3));
  CaptureWindow& w = Window();
  Click();
  EXPECT_FALSE(w.ComPort1.Connected());
  EXPECT_EQ(w.Button1.Caption(), "Stop");
  EXPECT_EQ(w.LockSetEnabled(), 0);
  EXPECT_EQ(files.openFiles, 1) << "the file closes with the stop reaction";
  toolkit.Advance(99);
  EXPECT_EQ(files.openFiles, 1);
  toolkit.Advance(1);
  EXPECT_EQ(files.openFiles, 0);
  EXPECT_FALSE(w.FRecording);
  EXPECT_EQ(w.Button1.Caption(), "Start");
  EXPECT_EQ(w.LockSetEnabled(), 1);
  EXPECT_EQ(w.Label5.Text(), "3 Bytes");
  EXPECT_EQ(ReadWholeFile(Path("log.bin")), "abc");
}

}  // namespace
}  // namespace app::test
