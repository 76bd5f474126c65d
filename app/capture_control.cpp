// The capture control of the main window: the Start/Stop button, the
// reactions to the port being opened and about to be closed, and the writing
// of every received byte into the capture file.
//
// The component's notifications never do the work themselves: they arm
// Timer1, and the start or stop reaction runs at its tick, outside every
// notification. The disabled lock set doubles as the sign that a start
// reaction got as far as its end.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "app/main_form.h"
#include "app/utf8_text.h"
#include "cport/errors.h"

namespace app {

namespace {

// Timer1's Tag: which reaction its tick runs.
constexpr int kStartReaction = 0;
constexpr int kStopReaction = 1;
// The reactions never run inside a notification: the open or close that fired
// it finishes first, and a start reaction may close the port again. 100 ms is
// the designed delay: a second click within it behaves as users know it.
constexpr int kDeferralMs = 100;

const char* const kTextNoTarget = "Es wurde keine Zieldatei angegeben";
const char* const kTextOverwrite =
    "Die angegebene Datei existiert bereits. Soll sie überschrieben werden?";
const char* const kTextCreatePath = "Der angegebene Pfad existiert nicht. Soll er erstellt werden?";
const char* const kTextCannotCreateDirectory = "Das Verzeichnis kann nicht erstellt werden";
const char* const kTextOpenFailed = "Beim Öffnen der Datei ist ein Fehler aufgetreten!";
const char* const kTextWriteFailed =
    "Beim Zugriff auf die Datei ist ein Fehler aufgetreten. Möglicherweise ist der Datenträger "
    "voll.";

// Removes every character of code 0 to 32 at both ends.
std::string TrimControlsAndBlanks(const std::string& text) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  const auto first = std::find_if_not(text.begin(), text.end(), blank);
  const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
  return first < last ? std::string(first, last) : std::string();
}

// A folder name without one trailing delimiter.
std::string WithoutTrailingDelimiter(const std::string& path, std::string_view delimiters) {
  if (!path.empty() && delimiters.find(path.back()) != std::string_view::npos) {
    return path.substr(0, path.size() - 1);
  }
  return path;
}

bool Recordable(const std::string& name) {
  // Characters, not bytes: the text is UTF-8, and the limit counts what the
  // user sees.
  return Utf8CharacterCount(name) <= TfrmMain::kMaxCaptureFilePath &&
         name.find('\0') == std::string::npos;
}

std::string ByteCountText(int64_t count) { return std::to_string(count) + " Bytes"; }

}  // namespace

void TfrmMain::SetUpCaptureControl() {
  ComPort1.SetBaudRate(cport::br9600);
  // "COM1" on every platform: a placeholder, as each start sets the chosen port.
  ComPort1.SetPort("COM1");
  ComPort1.Parity().SetBits(cport::prNone);
  ComPort1.SetStopBits(cport::sbOneStopBit);
  ComPort1.SetDataBits(cport::dbEight);
  ComPort1.SetEvents({cport::evRxChar, cport::evTxEmpty, cport::evRxFlag, cport::evRing,
                      cport::evBreak, cport::evCTS, cport::evDSR, cport::evError, cport::evRLSD,
                      cport::evRx80Full});
  cport::TComFlowControl& flow = ComPort1.FlowControl();
  flow.SetOutCTSFlow(false);
  flow.SetOutDSRFlow(false);
  // DTR and RTS are held off while the port is open.
  flow.SetControlDTR(cport::dtrDisable);
  flow.SetControlRTS(cport::rtsDisable);
  flow.SetXonXoffOut(false);
  flow.SetXonXoffIn(false);
  ComPort1.SetOnAfterOpen([this](cport::TObject* sender) { ComPort1AfterOpen(sender); });
  ComPort1.SetOnBeforeClose([this](cport::TObject* sender) { ComPort1BeforeClose(sender); });
  ComPort1.SetOnRxChar(
      [this](cport::TObject* sender, int32_t count) { ComPort1RxChar(sender, count); });

  Timer1->SetOnTimer([this] { Timer1Timer(); });
}

// --------------------------------------------------------------- the button

void TfrmMain::Button1Click() {
  if (ComPort1.Connected()) {
    // The close notification arms the stop reaction.
    ComPort1.Close();
    return;
  }
  if (RecordingOrphaned()) {
    // The device went away under the recording and nobody told the window:
    // "Stop" ends that recording rather than starting one over its file.
    BeforeClose();
    return;
  }
  FByteCount = 0;
  Label5.SetText(ByteCountText(FByteCount));
  ComPort1.SetPort(ComboBox1.Text());
  const int baudIndex = ComboBox2.ItemIndex();
  if (baudIndex < 0 || baudIndex >= ComboBox2.Count()) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(baudIndex) + ")");
  }
  ComPort1.SetBaudRate(static_cast<cport::TBaudRate>(ComboBox2.ItemData(baudIndex)));
  // On success the open notification has armed the start reaction; a failure
  // leaves the handler and is shown by the standard exception display.
  ComPort1.Open();
}

bool TfrmMain::RecordingOrphaned() const {
  // Locked controls with no port and no reaction pending: neither a stop
  // click nor an abandoned start (both leave a reaction pending) looks so.
  return !ComPort1.Connected() && !Label1.Enabled() && !Timer1->Enabled();
}

// ----------------------------------------------------------- notifications

void TfrmMain::ComPort1AfterOpen(cport::TObject* /*Sender*/) {
  if (FDestroying) return;
  ArmDeferral(kStartReaction);
}

void TfrmMain::ComPort1BeforeClose(cport::TObject* /*Sender*/) {
  if (FDestroying) return;
  ArmDeferral(kStopReaction);
}

void TfrmMain::ArmDeferral(int tag) {
  Timer1->SetInterval(kDeferralMs);
  Timer1->SetTag(tag);
  Timer1->SetEnabled(true);
}

void TfrmMain::ComPort1RxChar(cport::TObject* /*Sender*/, int32_t Count) {
  // Not recording: the bytes stay queued and come again with the next
  // notification.
  if (FDestroying || !FRecording) return;
  fileio::CaptureWriter::Step step;
  try {
    step = FWriter.Take(ComPort1, Count, FCaptureFile, FFileName);
  } catch (const cport::EComPort&) {
    // Nothing more can be recorded: end the recording as a failed write does.
    FRecording = false;
    Toolkit().ShowException(std::current_exception());
    PostClose();
    return;
  }
  FByteCount += step.received;
  if (step.Failed()) {
    FRecording = false;
    Toolkit().ShowMessage(ui::MessageKind::Warning, kTextWriteFailed);
    PostClose();
  }
  Label5.SetText(ByteCountText(FByteCount));
}

void TfrmMain::PostClose() {
  // Closing here would wait for the event thread, which waits for this
  // handler: the close runs once the handler has returned.
  std::weak_ptr<int> alive = FAlive;
  Toolkit().Post([this, alive] {
    if (alive.expired()) return;
    ComPort1.Close();
  });
}

// ------------------------------------------------------------ the reactions

void TfrmMain::Timer1Timer() {
  Timer1->SetEnabled(false);
  if (Timer1->Tag() != kStartReaction) {
    BeforeClose();
    return;
  }
  AfterOpen();
  // Still unlocked: the start reaction gave up before its end.
  if (Label1.Enabled()) ComPort1.Close();
}

void TfrmMain::AfterOpen() {
  // A start that replaced a pending stop finds the earlier recording's file
  // still open: that recording is over, and its handle goes first.
  if (FCaptureFile != fileio::kNoFile) {
    FRecording = false;
    CloseCaptureFile();
  }

  FFileName = TrimControlsAndBlanks(Edit1.Text());
  if (FFileName.empty()) {
    Toolkit().ShowMessage(ui::MessageKind::Warning, kTextNoTarget);
    return;
  }
  // A name that cannot be recorded into as it stands (longer than the
  // capture file's path may be, or cut short by a NUL byte from a damaged
  // settings file) is refused before any question and any new folder: it is
  // never opened under a shortened name.
  bool opened = false;
  if (Recordable(FFileName)) {
    if (Files().FileExists(FFileName)) {
      if (Toolkit().ShowMessage(ui::MessageKind::Confirmation, kTextOverwrite,
                                ui::MessageButtons::YesNo) != ui::DialogResult::Yes) {
        ComPort1.Close();
        return;
      }
    }
    const std::string directory = fileio::ExtractFilePath(FFileName, Files().PathDelimiters());
    if (!Files().DirectoryExists(directory)) {
      if (Toolkit().ShowMessage(ui::MessageKind::Confirmation, kTextCreatePath,
                                ui::MessageButtons::YesNo) != ui::DialogResult::Yes) {
        ComPort1.Close();
        return;
      }
      // Whether it worked shows when the file is opened.
      ForceDirectories(directory);
    }
    fileio::FileHandle file = fileio::kNoFile;
    opened = Files().CreateOrTruncate(FFileName, file) == 0;
    if (opened) FCaptureFile = file;
  }
  // Set only now that the file is open: no notification writes elsewhere.
  FRecording = opened;
  if (!FRecording) {
    Toolkit().ShowMessage(ui::MessageKind::Error, kTextOpenFailed);
    // The close notification arms the stop reaction, which undoes the lock
    // below 100 ms later.
    ComPort1.Close();
  }

  Button1.SetCaption("Stop");
  Label1.SetEnabled(false);
  ComboBox1.SetEnabled(false);
  Label2.SetEnabled(false);
  ComboBox2.SetEnabled(false);
  Label3.SetEnabled(false);
  Edit1.SetEnabled(false);
  BitBtn1.SetEnabled(false);
}

bool TfrmMain::ForceDirectories(const std::string& directory) {
  if (directory.empty()) throw std::runtime_error(kTextCannotCreateDirectory);
  const std::string_view delimiters = Files().PathDelimiters();
  const std::string folder = WithoutTrailingDelimiter(directory, delimiters);
  const std::string parent = fileio::ExtractFilePath(folder, delimiters);
  // A drive or the root, an existing folder, or a name that is its own
  // parent: nothing to create.
  if (folder.size() < 3 || Files().DirectoryExists(folder) || parent == folder) return true;
  // Outermost first; the first failure stops the deeper ones.
  return ForceDirectories(parent) && Files().MakeDirectory(folder) == 0;
}

void TfrmMain::BeforeClose() {
  FRecording = false;
  CloseCaptureFile();
  Label1.SetEnabled(true);
  ComboBox1.SetEnabled(true);
  Label2.SetEnabled(true);
  ComboBox2.SetEnabled(true);
  Button1.SetCaption("Start");
  Label3.SetEnabled(true);
  Edit1.SetEnabled(true);
  BitBtn1.SetEnabled(true);
}

void TfrmMain::CloseCaptureFile() {
  if (FCaptureFile == fileio::kNoFile) return;
  Files().CloseFile(FCaptureFile);
  FCaptureFile = fileio::kNoFile;
}

}  // namespace app
