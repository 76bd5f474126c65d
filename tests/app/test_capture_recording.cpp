// The recording itself: what arrives goes into the file unchanged, in order,
// one read and one write per notification; and the roads that end a
// recording otherwise: failed writes and reads, a removed device, the
// window's end.
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cport/errors.h"
#include "test_capture_fixture.h"
#ifndef _WIN32
#include "platform/linux/file_name_watch.h"
#endif

namespace app::test {
namespace {

namespace fs = std::filesystem;
using ui::DialogResult;

constexpr const char* kWriteFailed =
    "Beim Zugriff auf die Datei ist ein Fehler aufgetreten. Möglicherweise ist der Datenträger "
    "voll.";
constexpr const char* kOverwrite =
    "Die angegebene Datei existiert bereits. Soll sie überschrieben werden?";

// The sizes of the reads the window asked the port for.
std::vector<std::string> Reads(const cport::sim::SimDriver& driver) {
  std::vector<std::string> reads;
  for (const std::string& entry : driver.Log()) {
    if (entry.rfind("StartRead", 0) == 0) reads.push_back(entry);
  }
  return reads;
}

TEST_F(CaptureTest, EveryByteGoesIntoTheFileInOrderWithOneWritePerNotification) {
  StartRecording(Path("log.bin"));
  std::string expected;
  for (unsigned i = 0; i < 20; ++i) {
    const std::string chunk = RandomBytes(1 + i * 97, i);
    Device().Inject(chunk);
    expected += chunk;
    ASSERT_TRUE(WaitForCount(static_cast<int64_t>(expected.size())));
  }
  EXPECT_EQ(ReadWholeFile(Path("log.bin")), expected) << "nothing added, nothing lost";
  ASSERT_EQ(files.writes.size(), 20u);
  for (unsigned i = 0; i < 20; ++i) EXPECT_EQ(files.writes[i], 1 + i * 97);
  Click();
  Tick();
  EXPECT_EQ(ReadWholeFile(Path("log.bin")), expected);
  EXPECT_EQ(Window().Label5.Text(), std::to_string(expected.size()) + " Bytes");
}

// One notification reads at most 65,536 bytes; the rest waits in the port
// for the next notification, which the next byte brings.
TEST_F(CaptureTest, ANotificationOf70000BytesRecords65536AndTheRestWithTheNext) {
  StartRecording(Path("log.bin"));
  driver.ClearLog();
  const std::string burst = RandomBytes(70000, 7);
  Device().Inject(burst);
  ASSERT_TRUE(WaitForCount(65536));
  EXPECT_EQ(Device().QueuedBytes(), 4464u);
  EXPECT_EQ(ReadWholeFile(Path("log.bin")), burst.substr(0, 65536));
  EXPECT_EQ(Reads(driver), std::vector<std::string>{"StartRead 65536"});

  Device().Inject("!");
  ASSERT_TRUE(WaitForCount(70001));
  EXPECT_EQ(ReadWholeFile(Path("log.bin")), burst + "!");
  EXPECT_EQ(files.writes, (std::vector<std::size_t>{65536, 4465}));
  EXPECT_EQ(Reads(driver), (std::vector<std::string>{"StartRead 65536", "StartRead 4465"}));
  Click();
  Tick();
}

// Bytes that arrive while the start reaction asks stay in the port: they are
// recorded once the file is open, with the next notification.
TEST_F(CaptureTest, BytesArrivingWhileAQuestionIsOpenAreRecordedAfterTheFileOpened) {
  WriteWholeFile(Path("log.bin"), "old");
  CaptureWindow& w = Window();
  w.Edit1.SetText(Path("log.bin"));
  Click();
  bool deliveredWhileAsking = false;
  toolkit.ExpectMessage(DialogResult::Yes, [&] {
    Device().Inject("early ");
    // The notification runs inside the modal loop and reads nothing.
    deliveredWhileAsking = WaitForHandOver() && toolkit.Pump() > 0;
  });
  Tick();
  ASSERT_EQ(MessageTexts(), std::vector<std::string>{kOverwrite});
  EXPECT_TRUE(deliveredWhileAsking);
  EXPECT_TRUE(w.FRecording);
  EXPECT_EQ(Device().QueuedBytes(), 6u);
  EXPECT_EQ(ReadWholeFile(Path("log.bin")), "");
  EXPECT_TRUE(files.writes.empty());

  Device().Inject("late");
  ASSERT_TRUE(WaitForCount(10));
  EXPECT_EQ(ReadWholeFile(Path("log.bin")), "early late");
  Click();
  Tick();
}

// A notification handed over just before the stop click is served while the
// close waits for the event thread, still recording.
TEST_F(CaptureTest, ANotificationHandedOverAtTheStopClickIsStillRecorded) {
  StartRecording(Path("log.bin"));
  Device().Inject("last words");
  ASSERT_TRUE(WaitForHandOver());
  Click();
  EXPECT_FALSE(Window().ComPort1.Connected());
  EXPECT_EQ(ReadWholeFile(Path("log.bin")), "last words");
  Tick();
  EXPECT_EQ(Window().Label5.Text(), "10 Bytes");
}

// The count is 64 bits wide: past 2,147,483,647 it goes on growing.
TEST_F(CaptureTest, TheCountGoesOnPastTheLargest32BitNumber) {
  StartRecording(Path("log.bin"));
  Window().FByteCount = 2147483647 - 3;
  Device().Inject("0123456789");
  ASSERT_TRUE(WaitForCount(2147483654));
  EXPECT_EQ(Window().Label5.Text(), "2147483654 Bytes");
  Click();
  Tick();
}

// ---------------------------------------------------------- write failures

struct WriteFault {
  const char* name;
  bool realFullDevice;  // the target is /dev/full
  std::optional<fileio::OsError> error;
  std::optional<std::size_t> takeOnly;
};

void PrintTo(const WriteFault& c, std::ostream* os) { *os << c.name; }

class WriteFailure : public CaptureTest, public ::testing::WithParamInterface<WriteFault> {};

// The recording ends with the warning; the close waits until the handler has
// returned (it would wait for the event thread, which waits for the
// handler), and the file keeps what was written before.
TEST_P(WriteFailure, EndsTheRecordingWithTheWarningAndClosesThePortAfterTheHandler) {
  const WriteFault& fault = GetParam();
  if (fault.realFullDevice && !fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const std::string target = fault.realFullDevice ? "/dev/full" : Path("log.bin");
  CaptureWindow& w = Window();
  if (fault.realFullDevice) toolkit.ExpectMessage(DialogResult::Yes);  // it exists
  w.Edit1.SetText(target);
  Click();
  Tick();
  ASSERT_TRUE(w.FRecording);
  if (!fault.realFullDevice) {
    Device().Inject("kept");
    ASSERT_TRUE(WaitForCount(4));
  }
  const int64_t before = fault.realFullDevice ? 0 : 4;
  files.failWrites = fault.error;
  files.takeOnly = fault.takeOnly;

  bool recordingWhileShown = true;
  bool connectedWhileShown = false;
  std::string countWhileShown;
  toolkit.ExpectMessage(DialogResult::Ok, [&] {
    recordingWhileShown = w.FRecording;
    connectedWhileShown = w.ComPort1.Connected();
    countWhileShown = w.Label5.Text();
  });
  Device().Inject("lost bytes");
  ASSERT_TRUE(toolkit.Headless().PumpUntil([&] { return !w.ComPort1.Connected(); }));

  ASSERT_EQ(toolkit.Messages().size(), fault.realFullDevice ? 2u : 1u);
  const ui::MessageBoxRequest& shown = toolkit.Messages().back().request;
  EXPECT_EQ(shown.text, kWriteFailed);
  EXPECT_EQ(shown.caption, "Warnung");
  EXPECT_EQ(shown.icon, ui::MessageIcon::Warning);
  EXPECT_FALSE(recordingWhileShown) << "the flag is cleared before the message";
  EXPECT_TRUE(connectedWhileShown) << "the close runs after the handler";
  EXPECT_EQ(countWhileShown, std::to_string(before) + " Bytes");
  EXPECT_EQ(w.Label5.Text(), std::to_string(before + 10) + " Bytes")
      << "the bytes read are counted";
  EXPECT_FALSE(w.FRecording);
  EXPECT_EQ(w.Button1.Caption(), "Stop");
  Tick();
  EXPECT_EQ(w.Button1.Caption(), "Start");
  EXPECT_EQ(w.LockSetEnabled(), 1);
  EXPECT_EQ(files.openFiles, 0);
  if (!fault.realFullDevice) {
    const std::string expected =
        fault.takeOnly ? "kept" + std::string("lost bytes").substr(0, *fault.takeOnly) : "kept";
    EXPECT_EQ(ReadWholeFile(Path("log.bin")), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WriteFailure,
    ::testing::Values(WriteFault{"DiskFullDevice", true, std::nullopt, std::nullopt},
                      WriteFault{"WriteError", false, 28 /* ENOSPC */, std::nullopt},
                      WriteFault{"ShortWrite", false, std::nullopt, 3},
                      WriteFault{"NothingWritten", false, std::nullopt, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------- a file that loses its name

// Windows does not let anyone delete or rename a capture file while it is
// open; on POSIX systems anyone with the folder's permission can.
#ifndef _WIN32

// Deleted, or replaced by another file under its name, while the recording
// runs: what is written is lost, so the recording ends as a failed write
// ends it, with the same warning. A file moved away (itself or its folder)
// or given a second name keeps what is written, and the recording goes on.
struct NameChange {
  const char* name;
  std::function<void(const std::string& folder)> change;  // of folder/sub/log.bin
  bool ends;
  const char* keptIn = "";  // where the file is found when it goes on
  // The open file is told nothing of the change: only the periodic full
  // look finds it.
  bool untold = false;
};

void PrintTo(const NameChange& c, std::ostream* os) { *os << c.name; }

class NameLoss : public CaptureTest, public ::testing::WithParamInterface<NameChange> {};

TEST_P(NameLoss, EndsTheRecordingWhenWhatIsWrittenIsLost) {
  const NameChange& c = GetParam();
  fs::create_directory(Path("sub"));
  const std::string target = JoinPath(Path("sub"), "log.bin");
  StartRecording(target);
  CaptureWindow& w = Window();
  Device().Inject("kept");
  ASSERT_TRUE(WaitForCount(4));
  c.change(folder.Path());
  if (c.untold) {
    std::this_thread::sleep_for(platform_linux::FileNameWatch::kFullLookEvery +
                                std::chrono::milliseconds(50));
  }
  if (c.ends) toolkit.ExpectMessage(DialogResult::Ok);
  Device().Inject("lost bytes");
  ASSERT_TRUE(WaitForCount(14));
  if (c.ends) {
    ASSERT_TRUE(toolkit.Headless().PumpUntil([&] { return !w.ComPort1.Connected(); }));
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{kWriteFailed});
    EXPECT_FALSE(w.FRecording);
    Tick();
    EXPECT_EQ(w.Button1.Caption(), "Start");
    EXPECT_EQ(files.openFiles, 0);
    // Nothing more goes anywhere.
    EXPECT_EQ(files.writes.size(), 2u);
  } else {
    EXPECT_TRUE(w.FRecording);
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_EQ(ReadWholeFile(Path(c.keptIn)), "keptlost bytes");
    Click();
    Tick();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, NameLoss,
    ::testing::Values(
        NameChange{"Deleted", [](const std::string& f) { fs::remove(f + "/sub/log.bin"); }, true},
        NameChange{"RenamedAway",
                   [](const std::string& f) { fs::rename(f + "/sub/log.bin", f + "/sub/old.bin"); },
                   false, "sub/old.bin"},
        NameChange{"ReplacedByAnotherFile",
                   [](const std::string& f) {
                     WriteWholeFile(f + "/sub/new.bin", "other");
                     fs::rename(f + "/sub/new.bin", f + "/sub/log.bin");
                   },
                   true},
        NameChange{"FolderRenamed",
                   [](const std::string& f) { fs::rename(f + "/sub", f + "/moved"); }, false,
                   "moved/log.bin"},
        NameChange{"FolderRenamedAndNameTakenAgain",
                   [](const std::string& f) {
                     fs::rename(f + "/sub", f + "/moved");
                     fs::create_directory(f + "/sub");
                     WriteWholeFile(f + "/sub/log.bin", "other");
                   },
                   true, "", true},
        NameChange{"DeletedWithASecondNameLeft",
                   [](const std::string& f) {
                     fs::create_hard_link(f + "/sub/log.bin", f + "/copy.bin");
                     fs::remove(f + "/sub/log.bin");
                   },
                   false, "copy.bin"},
        NameChange{
            "SecondNameAdded",
            [](const std::string& f) { fs::create_hard_link(f + "/sub/log.bin", f + "/copy.bin"); },
            false, "sub/log.bin"}),
    [](const auto& info) { return std::string(info.param.name); });

#endif

// ----------------------------------------------------------- read failures

class ReadFailure : public CaptureTest, public ::testing::WithParamInterface<const char*> {};

// A failing read ends the recording as a failed write does, with the
// component's message, instead of leaving a window that looks like recording.
TEST_P(ReadFailure, EndsTheRecordingWithTheComponentsMessage) {
  StartRecording(Path("log.bin"));
  CaptureWindow& w = Window();
  Device().Inject("good");
  ASSERT_TRUE(WaitForCount(4));

  driver.FailNext(GetParam(), 5);
  bool connectedWhileShown = false;
  toolkit.ExpectMessage(DialogResult::Ok, [&] { connectedWhileShown = w.ComPort1.Connected(); });
  Device().Inject("bad");
  ASSERT_TRUE(toolkit.Headless().PumpUntil([&] { return !w.ComPort1.Connected(); }));
  ASSERT_EQ(MessageTexts(),
            std::vector<std::string>{"ReadFile function failed (win error code: 5)"});
  EXPECT_EQ(toolkit.Messages()[0].request.caption, "Tessrin");
  EXPECT_EQ(toolkit.Messages()[0].request.icon, ui::MessageIcon::Error);
  EXPECT_TRUE(connectedWhileShown);
  EXPECT_FALSE(w.FRecording);
  EXPECT_EQ(w.Label5.Text(), "4 Bytes");
  Tick();
  EXPECT_EQ(w.Button1.Caption(), "Start");
  EXPECT_EQ(w.LockSetEnabled(), 1);
  EXPECT_EQ(ReadWholeFile(Path("log.bin")), "good");
  EXPECT_EQ(files.openFiles, 0);
}

INSTANTIATE_TEST_SUITE_P(Calls, ReadFailure, ::testing::Values("StartRead", "WaitTransfer"));

// ---------------------------------------------------------------- removal

// The component gives the port up without a close notification; the window
// still reads "Stop", and a click on it ends that recording instead of
// starting a new one over the file just recorded.
TEST_F(CaptureTest, AClickAfterTheDeviceWasRemovedEndsTheRecording) {
  StartRecording(Path("log.bin"));
  CaptureWindow& w = Window();
  Device().Inject("before removal");
  ASSERT_TRUE(WaitForCount(14));

  toolkit.ExpectMessage(DialogResult::Ok);
  driver.Unplug("COM1");
  // The port's removal notice reaches the component's removal monitor.
  hub.Broadcast(cport::kDeviceRemoveComplete, cport::MakePortRecord("COM1"));
  ASSERT_TRUE(toolkit.Headless().PumpUntil([&] { return !toolkit.Messages().empty(); }));
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Device has been disconnected."});
  EXPECT_FALSE(w.ComPort1.Connected());
  EXPECT_EQ(w.Button1.Caption(), "Stop");
  EXPECT_EQ(w.LockSetEnabled(), 0);
  toolkit.Advance(1000);
  EXPECT_EQ(w.Button1.Caption(), "Stop") << "the window was not told";

  driver.ClearLog();
  Click();
  EXPECT_FALSE(w.FRecording);
  EXPECT_EQ(w.FCaptureFile, fileio::kNoFile);
  EXPECT_EQ(files.openFiles, 0);
  EXPECT_EQ(w.Button1.Caption(), "Start");
  EXPECT_EQ(w.LockSetEnabled(), 1);
  EXPECT_EQ(w.Label5.Text(), "14 Bytes");
  EXPECT_TRUE(driver.Log().empty()) << "no open was tried";
  EXPECT_EQ(MessageTexts().size(), 1u) << "no question about the file";
  EXPECT_EQ(ReadWholeFile(Path("log.bin")), "before removal");

  // The next click starts as usual once the device is back.
  driver.AddPort("COM1");
  toolkit.ExpectMessage(DialogResult::Yes);
  Click();
  Tick();
  EXPECT_TRUE(w.FRecording);
  Click();
  Tick();
}

// ------------------------------------------------------------- the window's end

// Closing the window while recording saves the settings and keeps every byte
// written; the close of the port during teardown is ignored by the window,
// also a notification that it still serves.
TEST_F(CaptureTest, ClosingTheWindowWhileRecordingKeepsEveryByteWritten) {
  StartRecording(Path("log.bin"));
  CaptureWindow& w = Window();
  const std::string recorded = RandomBytes(50000, 3);
  Device().Inject(recorded);
  ASSERT_TRUE(WaitForCount(50000));
  w.Form().Show();
  ASSERT_TRUE(w.Form().Close());
  EXPECT_TRUE(fs::exists(JoinPath(folder.Path(), "Tessrin.ini")));

  Device().Inject("in flight");
  ASSERT_TRUE(WaitForHandOver());
  std::shared_ptr<cport::sim::SimDevice> device = driver.DeviceOf("COM1");
  window.reset();
  EXPECT_TRUE(device->Closed());
  EXPECT_EQ(ReadWholeFile(Path("log.bin")), recorded);
  EXPECT_TRUE(toolkit.Messages().empty());
  EXPECT_EQ(files.openFiles, 0);
  toolkit.Pump();
  toolkit.Advance(1000);
}

}  // namespace
}  // namespace app::test
