// Faults around a recording, with the real Linux driver on socat ports, the
// real file system and the main window on the headless toolkit: a disk that
// fills up mid-recording, a port that is busy, missing or unplugged, and
// targets that cannot be opened. Each ends in the window's message and state,
// with every byte written before still in the file and the window still
// usable. Needs socat; the full-disk case mounts a tmpfs (root).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/headless_window.h"
#include "support/soak_support.h"

namespace soak {
namespace {

namespace fs = std::filesystem;
using ui::DialogResult;

const std::string kWriteFailed =
    "Beim Zugriff auf die Datei ist ein Fehler aufgetreten. Möglicherweise ist der Datenträger "
    "voll.";
const std::string kOpenFailed = "Beim Öffnen der Datei ist ein Fehler aufgetreten!";
const std::string kDisconnected = "Device has been disconnected.";

// A child that holds the port with the same exclusive lock the driver takes.
const ChildRegistration holdLock("hold-lock", [](const std::vector<std::string>& args) {
  const int fd = ::open(args.at(0).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    std::perror("hold-lock");
    return 1;
  }
  std::printf("locked\n");
  std::fflush(stdout);
  for (;;) ::pause();
});

// Checks for a child body, which runs outside the test framework.
class ChildChecks {
 public:
  void Expect(bool condition, const std::string& what) {
    if (condition) return;
    std::fprintf(stderr, "check failed: %s\n", what.c_str());
    failed_ = true;
  }
  int ExitCode() const { return failed_ ? 1 : 0; }

 private:
  bool failed_ = false;
};

// As an unprivileged user: a target in a folder without write permission
// cannot be opened, the port is closed again and the window goes back to
// idle. args: the program folder (the child's own), the target.
const ChildRegistration unwritableTarget(
    "unwritable-target", [](const std::vector<std::string>& args) {
      ChildChecks check;
      VirtualPort port(args.at(0) + "/ttyChild", args.at(0) + "/ttyChild.far");
      check.Expect(port.Ready(), "socat made the virtual port");
      HeadlessWindow rig(args.at(0), {"ttyChild"});
      rig.Toolkit().SetUnexpectedHandler(
          [&](const std::string& what) { check.Expect(false, "unexpected " + what); });
      rig.Window().Edit1.SetText(args.at(1));
      rig.Toolkit().ExpectMessage(DialogResult::Ok);
      rig.Click();
      check.Expect(rig.Window().ComPort1.Connected(), "the port opened");
      rig.Tick();
      rig.Tick();
      check.Expect(rig.MessageTexts() == std::vector<std::string>{kOpenFailed},
                   "the open failure was reported");
      check.Expect(rig.Idle(), "the window is idle again");
      check.Expect(FileSize(args.at(1)) < 0, "no file was made");
      return check.ExitCode();
    });

class RecordingFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    portA_ = std::make_unique<VirtualPort>(folder_ / "ttySoakA", folder_ / "ttySoakA.far");
    portB_ = std::make_unique<VirtualPort>(folder_ / "ttySoakB", folder_ / "ttySoakB.far");
    if (!portA_->Ready() || !portB_->Ready())
      GTEST_SKIP() << "socat could not make the virtual ports";
    rig_ = std::make_unique<HeadlessWindow>(
        folder_.Path(), std::vector<std::string>{"ttySoakA", "ttySoakB", "ttyGone"});
    rig_->Toolkit().SetUnexpectedHandler(
        [](const std::string& what) { ADD_FAILURE() << "unexpected " << what; });
  }
  void TearDown() override { rig_.reset(); }

  // Starts a recording of `port` into `target` (a new file: no question).
  void StartRecording(const std::string& port, const std::string& target) {
    ASSERT_TRUE(rig_->SelectPort(port));
    rig_->Window().Edit1.SetText(target);
    ASSERT_TRUE(rig_->Click());
    rig_->Tick();
    ASSERT_TRUE(rig_->Recording());
  }
  void StopRecording() {
    ASSERT_TRUE(rig_->Click());
    rig_->Tick();
    ASSERT_TRUE(rig_->Idle());
  }
  // A whole short recording on port B: the window is still fully usable.
  void RecordOnPortB(const std::string& target, const std::string& bytes) {
    Feeder feeder(portB_->FarPath());
    ASSERT_TRUE(feeder.Ok());
    StartRecording("ttySoakB", target);
    feeder.Send(bytes);
    ASSERT_TRUE(rig_->WaitForCount(bytes.size())) << rig_->Window().Label5.Text();
    StopRecording();
    EXPECT_EQ(ReadWholeFile(target), bytes);
  }

  TempFolder folder_;
  std::unique_ptr<VirtualPort> portA_;
  std::unique_ptr<VirtualPort> portB_;
  std::unique_ptr<HeadlessWindow> rig_;
};

// ------------------------------------------------------------ a full disk

// How the disk runs full under the recording: a small file system, or a
// limit on the size of the files this process writes.
struct FullDisk {
  const char* name;
  // Prepares a target on a disk of about 256 KiB; nullopt with the reason
  // when this machine cannot. The returned function undoes it.
  std::function<std::optional<std::string>(const std::string& folder, std::string& target,
                                           std::function<void()>& undo)>
      prepare;
};

const FullDisk kFullDisks[] = {
    {"SmallFileSystem",
     [](const std::string& folder, std::string& target,
        std::function<void()>& undo) -> std::optional<std::string> {
       const std::string small = folder + "/small";
       fs::create_directory(small);
       if (::mount("tessrin-soak", small.c_str(), "tmpfs", 0, "size=256k") != 0) {
         return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
       }
       target = small + "/capture.bin";
       undo = [small] { ::umount2(small.c_str(), MNT_DETACH); };
       return std::nullopt;
     }},
    {"FileSizeLimit",
     [](const std::string& folder, std::string& target,
        std::function<void()>& undo) -> std::optional<std::string> {
       rlimit old{};
       ::getrlimit(RLIMIT_FSIZE, &old);
       rlimit small = old;
       small.rlim_cur = 256 * 1024;
       // Past the limit a write fails with EFBIG instead of killing us.
       const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
       if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return std::string("cannot limit the file size");
       target = folder + "/capture.bin";
       undo = [old, oldHandler] {
         ::setrlimit(RLIMIT_FSIZE, &old);
         std::signal(SIGXFSZ, oldHandler);
       };
       return std::nullopt;
     }},
};

void PrintTo(const FullDisk& disk, std::ostream* os) { *os << disk.name; }

class DiskFullMidRecording : public RecordingFaults,
                             public ::testing::WithParamInterface<FullDisk> {};

TEST_P(DiskFullMidRecording, WarnsClosesThePortKeepsWhatWasWrittenAndStaysUsable) {
  std::string target;
  std::function<void()> undo;
  if (const auto reason = GetParam().prepare(folder_.Path(), target, undo)) GTEST_SKIP() << *reason;
  struct Undo {
    std::function<void()>& undo;
    ~Undo() {
      if (undo) undo();
    }
  } undoAtEnd{undo};

  StartRecording("ttySoakA", target);
  const std::string bytes = RandomBytes(2u << 20, 0xd15cf011);
  Feeder feeder(portA_->FarPath());
  ASSERT_TRUE(feeder.Ok());
  rig_->Toolkit().ExpectMessage(DialogResult::Ok);
  feeder.Send(bytes);
  ASSERT_TRUE(rig_->PumpUntil([&] { return rig_->Toolkit().Messages().size() == 1; }));
  const ui::MessageBoxRequest& box = rig_->Toolkit().Messages()[0].request;
  EXPECT_EQ(box.text, kWriteFailed);
  EXPECT_EQ(box.caption, "Warnung");
  EXPECT_FALSE(rig_->Window().FRecording) << "no write after the failed one";
  // The close runs once the notification has returned, the stop reaction
  // 100 ms later.
  ASSERT_TRUE(rig_->PumpUntil([&] { return !rig_->Window().ComPort1.Connected(); }));
  rig_->Tick();
  EXPECT_TRUE(rig_->Idle());
  feeder.Stop();

  const std::string recorded = ReadWholeFile(target);
  ASSERT_GT(recorded.size(), 0u);
  ASSERT_LT(recorded.size(), bytes.size());
  EXPECT_EQ(std::memcmp(recorded.data(), bytes.data(), recorded.size()), 0)
      << "the file holds the start of what arrived, unchanged";
  EXPECT_GE(std::stoll(rig_->Window().Label5.Text()), static_cast<long long>(recorded.size()));

  if (undo) undo();
  undo = nullptr;
  RecordOnPortB(folder_ / "after.bin", "recorded after the full disk");
  EXPECT_EQ(rig_->Toolkit().Messages().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Disks, DiskFullMidRecording, ::testing::ValuesIn(kFullDisks),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------- the port itself

TEST_F(RecordingFaults, ABusyOrMissingPortIsReportedAndTheWindowStaysIdle) {
  RunningChild holder("hold-lock", {portA_->PortPath()});
  ASSERT_TRUE(holder.WaitForLine("locked", std::chrono::seconds(30)));
  struct Case {
    const char* port;
    const char* message;
  };
  const Case cases[] = {
      // EBUSY and ENOENT; a message that ends in ")" gets no full stop.
      {"ttySoakA", "Unable to open com port (win error code: 16)"},
      {"ttyGone", "Unable to open com port (win error code: 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    rig_->Toolkit().ClearRecords();
    rig_->Toolkit().ExpectMessage(DialogResult::Ok);
    ASSERT_TRUE(rig_->SelectPort(c.port));
    rig_->Window().Edit1.SetText(folder_ / "never.bin");
    ASSERT_TRUE(rig_->Click());
    rig_->Tick();
    ASSERT_EQ(rig_->Toolkit().Messages().size(), 1u);
    EXPECT_EQ(rig_->Toolkit().Messages()[0].request.text, c.message);
    EXPECT_EQ(rig_->Toolkit().Messages()[0].request.caption, "Tessrin");
    EXPECT_TRUE(rig_->Idle());
    EXPECT_EQ(rig_->Window().Label5.Text(), "0 Bytes");
    EXPECT_LT(FileSize(folder_ / "never.bin"), 0);
  }

  // Once the other program lets go, the same port records.
  holder.Stop();
  rig_->Toolkit().ClearRecords();
  Feeder feeder(portA_->FarPath());
  StartRecording("ttySoakA", folder_ / "after.bin");
  feeder.Send("after the lock");
  ASSERT_TRUE(rig_->WaitForCount(14));
  StopRecording();
  EXPECT_EQ(ReadWholeFile(folder_ / "after.bin"), "after the lock");
  EXPECT_TRUE(rig_->Toolkit().Messages().empty());
}

TEST_F(RecordingFaults, AnUnpluggedPortIsReportedOnceAndKeepsEveryByteRecorded) {
  const std::string target = folder_ / "capture.bin";
  StartRecording("ttySoakA", target);
  const std::string bytes = RandomBytes(256 * 1024, 0xdeadcafe);
  {
    Feeder feeder(portA_->FarPath());
    feeder.Send(bytes);
    ASSERT_TRUE(rig_->WaitForCount(bytes.size()));
    ASSERT_TRUE(feeder.WaitSent(std::chrono::seconds(10)));
  }

  rig_->Toolkit().ExpectMessage(DialogResult::Ok);
  portA_->Kill();
  ASSERT_TRUE(rig_->PumpUntil([&] { return !rig_->Toolkit().Messages().empty(); }));
  // The hang-up and the links leaving the folder both report the removal;
  // the port is gone once, so the user hears of it once.
  rig_->PumpFor(1000);
  ASSERT_EQ(rig_->MessageTexts(), std::vector<std::string>{kDisconnected});
  EXPECT_EQ(rig_->Toolkit().Messages()[0].request.caption, "Tessrin");
  EXPECT_FALSE(rig_->Window().ComPort1.Connected());
  EXPECT_EQ(ReadWholeFile(target), bytes);

  // The window was not told: it still offers "Stop", which ends the
  // recording; then another port records as usual.
  EXPECT_EQ(rig_->Window().Button1.Caption(), "Stop");
  ASSERT_TRUE(rig_->Click());
  rig_->Tick();
  EXPECT_TRUE(rig_->Idle());
  EXPECT_EQ(ReadWholeFile(target), bytes);
  RecordOnPortB(folder_ / "after.bin", "recorded after the unplugging");
  EXPECT_EQ(rig_->Toolkit().Messages().size(), 1u);
}

// --------------------------------------------- targets that cannot be opened

TEST_F(RecordingFaults, ATargetThatCannotBeOpenedIsReportedAndNothingIsCreated) {
  // 300 characters, every folder on the way existing; no name longer than
  // the file system allows.
  std::string longFolder = folder_.Path();
  while (longFolder.size() + 61 < 240) longFolder += "/" + std::string(60, 'd');
  fs::create_directories(longFolder);
  const std::string longTarget = longFolder + "/" + std::string(300 - longFolder.size() - 1, 'f');
  ASSERT_EQ(longTarget.size(), 300u);

  const std::string folderTarget = folder_ / "a-folder";
  fs::create_directory(folderTarget);
  WriteWholeFile(folderTarget + "/inside.bin", "kept");

  for (const std::string& target : {longTarget, folderTarget}) {
    SCOPED_TRACE(target);
    rig_->Toolkit().ClearRecords();
    rig_->Toolkit().ExpectMessage(DialogResult::Ok);
    ASSERT_TRUE(rig_->SelectPort("ttySoakA"));
    rig_->Window().Edit1.SetText(target);
    ASSERT_TRUE(rig_->Click());
    rig_->Tick();
    EXPECT_EQ(rig_->MessageTexts(), std::vector<std::string>{kOpenFailed});
    EXPECT_EQ(rig_->Toolkit().Messages()[0].request.caption, "Fehler");
    EXPECT_FALSE(rig_->Window().ComPort1.Connected());
    rig_->Tick();
    EXPECT_TRUE(rig_->Idle());
  }
  // Nothing under a shortened name, and the folder is as it was.
  EXPECT_TRUE(fs::is_empty(longFolder));
  EXPECT_TRUE(fs::is_directory(folderTarget));
  EXPECT_EQ(ReadWholeFile(folderTarget + "/inside.bin"), "kept");

  rig_->Toolkit().ClearRecords();
  RecordOnPortB(folder_ / "after.bin", "recorded after the refusals");
  EXPECT_TRUE(rig_->Toolkit().Messages().empty());
}

TEST_F(RecordingFaults, ATargetInAFolderWithoutWritePermissionIsRefusedForAnOrdinaryUser) {
  // The child runs as nobody: root would be let in anyway.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
  const std::string locked = folder_ / "locked";
  const std::string program = folder_ / "child";
  fs::create_directory(locked);
  fs::create_directory(program);
  fs::permissions(folder_.Path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(locked, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  ASSERT_EQ(::chown(program.c_str(), kNobody, kNogroup), 0) << "needs root";
  const ChildResult child = RunChild("unwritable-target", {program, locked + "/capture.bin"}, true);
  EXPECT_EQ(child.exitCode, 0) << child.output;
  EXPECT_TRUE(fs::is_empty(locked));
}

}  // namespace
}  // namespace soak
