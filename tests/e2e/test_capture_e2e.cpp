// A recording end to end with the real parts: the main window in Qt, the
// Linux serial driver on a virtual port that socat links into /dev, the
// installed-port list from sysfs and /dev, the device-change sources, and
// the real file system. The test feeds the far end of the virtual port and
// answers the window's boxes as a user would.
//
// Needs root (or a writable /dev) for the port link, and socat.
#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/main_form.h"
#include "platform/linux/linux_platform.h"
#include "tests/support/byte_stream.h"
#include "tests/support/capture_window.h"
#include "tests/support/feeder.h"
#include "tests/support/program_folder_file_system.h"
#include "tests/support/qt_tests.h"
#include "tests/support/temp_folder.h"
#include "tests/support/virtual_port.h"
#include "tests/support/whole_file.h"
#include "ui/qt/qt_toolkit.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test_support::CaptureWindow;
using test_support::Feeder;
using test_support::ProgramFolderFileSystem;
using test_support::RandomBytes;
using test_support::ReadWholeFile;
using test_support::VirtualPort;

constexpr const char* kWriteFailed =
    "Beim Zugriff auf die Datei ist ein Fehler aufgetreten. Möglicherweise ist der Datenträger "
    "voll.";
constexpr const char* kOverwrite =
    "Die angegebene Datei existiert bereits. Soll sie überschrieben werden?";

// Lets the GUI thread run (timers, hand-overs, boxes) for about `ms`.
void Spin(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool Until(const std::function<bool()>& done,
           std::chrono::seconds deadline = std::chrono::seconds(60)) {
  return test_support::RunQtUntil(done, deadline);
}

// Answers the application's boxes in order, each with the button of the
// given caption; records what each box showed.
class BoxAnswerer {
 public:
  struct Shown {
    std::string caption;
    std::string text;
  };
  BoxAnswerer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
    timer_.start(10);
  }
  void Expect(std::string buttonCaption) { answers_.push_back(std::move(buttonCaption)); }
  const std::vector<Shown>& Boxes() const { return shown_; }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const Shown& s : shown_) texts.push_back(s.text);
    return texts;
  }
  std::size_t Pending() const { return answers_.size(); }

 private:
  void Answer() {
    // A box answered is closed at once, so every box seen here is new.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    shown_.push_back({box->windowTitle().toStdString(), box->text().toStdString()});
    const std::string wanted = answers_.empty() ? std::string("OK") : answers_.front();
    if (!answers_.empty()) answers_.pop_front();
    for (QAbstractButton* button : box->buttons()) {
      if (button->text().toStdString() == wanted) {
        button->click();
        return;
      }
    }
    ADD_FAILURE() << "no button \"" << wanted << "\" on the box \"" << shown_.back().text << "\"";
    box->reject();
  }

  QTimer timer_;
  std::deque<std::string> answers_;
  std::vector<Shown> shown_;
};

class CaptureEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/dev", W_OK) != 0) GTEST_SKIP() << "the port link needs a writable /dev (root)";
    static int serial = 0;
    portName_ = "ttyTessrinE2E" + std::to_string(::getpid()) + "x" + std::to_string(++serial);
    port_ = std::make_unique<VirtualPort>("/dev/" + portName_, folder_ + "/far",
                                          folder_ + "/socat.log");
    if (!port_->Ready()) GTEST_SKIP() << "socat could not make the virtual port";
    feeder_ = std::make_unique<Feeder>(port_->FarPath());
    ASSERT_TRUE(feeder_->Ok());

    // As the program wires it: the ports of sysfs and /dev, the termios
    // driver, the device-change sources.
    platform_ = std::make_unique<platform_linux::LinuxPlatform>(&toolkit_.MainThread());
    files_ = std::make_unique<ProgramFolderFileSystem>(folder_ + "/tessrin");
    toolkit_.SetTitle("Tessrin");

    window_ = std::make_unique<CaptureWindow>(toolkit_, *files_, &platform_->Driver());
    int index = -1;
    for (int i = 0; i < window_->ComboBox1.Count(); ++i) {
      if (window_->ComboBox1.ItemText(i) == portName_) index = i;
    }
    ASSERT_GE(index, 0) << "the virtual port is listed";
    window_->ComboBox1.SetItemIndex(index);
    window_->Form().Show();
    Spin(10);
  }

  void TearDown() override {
    window_.reset();
    files_.reset();
    feeder_.reset();
    port_.reset();
    platform_.reset();
    ::umount2((folder_ + "/small").c_str(), MNT_DETACH);
  }

  // A user's click on Start/Stop through the real button.
  void Click() {
    auto* button = qobject_cast<QAbstractButton*>(ui::qt::NativeWidget(window_->Button1));
    ASSERT_NE(button, nullptr);
    button->click();
  }
  bool Shows(const std::string& caption) {
    return Until([&] { return window_->Button1.Caption() == caption; });
  }
  bool Counted(std::size_t n, std::chrono::seconds deadline = std::chrono::seconds(60)) {
    const std::string text = std::to_string(n) + " Bytes";
    return Until([&] { return window_->Label5.Text() == text; }, deadline);
  }
  bool Idle() {
    return Until([&] {
      return window_->Button1.Caption() == "Start" && window_->Edit1.Enabled() &&
             !window_->ComPort1.Connected() && !window_->Timer1->Enabled();
    });
  }

  test_support::TempFolder temp_;
  const std::string folder_ = temp_.Path();
  std::string portName_;
  std::unique_ptr<VirtualPort> port_;
  std::unique_ptr<Feeder> feeder_;
  ui::qt::QtToolkit toolkit_;
  std::unique_ptr<platform_linux::LinuxPlatform> platform_;
  std::unique_ptr<ProgramFolderFileSystem> files_;
  BoxAnswerer boxes_;
  std::unique_ptr<CaptureWindow> window_;
};

TEST_F(CaptureEndToEnd, Records16MiBByteForByte) {
  const std::string target = folder_ + "/capture.bin";
  window_->Edit1.SetText(target);
  Click();
  ASSERT_TRUE(Shows("Stop"));
  ASSERT_TRUE(window_->FRecording);

  const std::string bytes = RandomBytes(16u << 20, 16);
  const auto start = Clock::now();
  feeder_->Send(bytes);
  ASSERT_TRUE(Counted(bytes.size(), std::chrono::seconds(240))) << window_->Label5.Text();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("16 MiB through the virtual port in %.2f s (%.1f MB/s)\n", seconds,
              static_cast<double>(bytes.size()) / seconds / 1e6);
  Click();
  ASSERT_TRUE(Idle());

  const std::string recorded = ReadWholeFile(target);
  ASSERT_EQ(recorded.size(), bytes.size());
  EXPECT_EQ(std::memcmp(recorded.data(), bytes.data(), bytes.size()), 0) << "byte-identical";
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// The overwrite question in the real window: Yes truncates and records, No
// leaves the file as it was and the port closed.
TEST_F(CaptureEndToEnd, TheOverwriteQuestionDecidesAboutAnExistingFile) {
  const std::string target = folder_ + "/existing.bin";
  for (const char* answer : {"&Nein", "&Ja"}) {
    SCOPED_TRACE(answer);
    std::ofstream(target, std::ios::binary) << "old contents";
    window_->Edit1.SetText(target);
    boxes_.Expect(answer);
    Click();
    ASSERT_TRUE(Until([&] { return boxes_.Pending() == 0; }));
    ASSERT_EQ(boxes_.Boxes().back().text, kOverwrite);
    EXPECT_EQ(boxes_.Boxes().back().caption, "Bestätigung");
    if (std::string(answer) == "&Nein") {
      ASSERT_TRUE(Idle());
      EXPECT_EQ(ReadWholeFile(target), "old contents");
      continue;
    }
    ASSERT_TRUE(Shows("Stop"));
    EXPECT_TRUE(window_->FRecording);
    feeder_->Send("new bytes");
    ASSERT_TRUE(Counted(9));
    Click();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(ReadWholeFile(target), "new bytes");
  }
  EXPECT_EQ(boxes_.Texts(), (std::vector<std::string>{kOverwrite, kOverwrite}));
}

// A device that takes nothing: the disk-full warning, then the port closes.
TEST_F(CaptureEndToEnd, ADiskFullDeviceGivesTheWarningAndEndsTheRecording) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full";
  window_->Edit1.SetText("/dev/full");
  boxes_.Expect("&Ja");  // it exists
  Click();
  ASSERT_TRUE(Shows("Stop"));
  ASSERT_TRUE(window_->FRecording);
  boxes_.Expect("OK");
  feeder_->Send("0123456789");
  ASSERT_TRUE(Until([&] { return boxes_.Boxes().size() == 2; }));
  EXPECT_EQ(boxes_.Boxes()[1].text, kWriteFailed);
  EXPECT_EQ(boxes_.Boxes()[1].caption, "Warnung");
  ASSERT_TRUE(Idle());
  EXPECT_FALSE(window_->FRecording);
}

// A file system that fills up during the recording: the warning comes, and
// the file holds everything written before, unchanged.
TEST_F(CaptureEndToEnd, AFullFileSystemKeepsEverythingWrittenBefore) {
  const std::string small = folder_ + "/small";
  fs::create_directory(small);
  if (::mount("tessrin-e2e", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs: " << std::strerror(errno);
  }
  const std::string target = small + "/capture.bin";
  window_->Edit1.SetText(target);
  Click();
  ASSERT_TRUE(Shows("Stop"));

  boxes_.Expect("OK");
  const std::string bytes = RandomBytes(1u << 20, 64);
  feeder_->Send(bytes);
  ASSERT_TRUE(Until([&] { return boxes_.Boxes().size() == 1; }));
  EXPECT_EQ(boxes_.Boxes()[0].text, kWriteFailed);
  ASSERT_TRUE(Idle());
  feeder_->Stop();

  const std::string recorded = ReadWholeFile(target);
  ASSERT_GT(recorded.size(), 0u);
  ASSERT_LT(recorded.size(), bytes.size());
  EXPECT_EQ(std::memcmp(recorded.data(), bytes.data(), recorded.size()), 0)
      << "what was written is the start of what arrived";
  EXPECT_GE(std::stoll(window_->Label5.Text()), static_cast<long long>(recorded.size()));
}

// The far end goes away under a running recording (an unplugged adapter):
// the component gives the port up and says so; the window still reads
// "Stop", and a click ends the recording with everything kept.
TEST_F(CaptureEndToEnd, AClickAfterThePortWentAwayEndsTheRecording) {
  const std::string target = folder_ + "/capture.bin";
  window_->Edit1.SetText(target);
  Click();
  ASSERT_TRUE(Shows("Stop"));
  feeder_->Send("before the hang-up");
  ASSERT_TRUE(Counted(18));
  ASSERT_TRUE(feeder_->WaitSent(std::chrono::seconds(10)));

  boxes_.Expect("OK");
  feeder_->Stop();
  port_->Kill();
  ASSERT_TRUE(Until([&] { return !boxes_.Boxes().empty() && boxes_.Pending() == 0; }));
  EXPECT_EQ(boxes_.Boxes()[0].text, "Device has been disconnected.");
  EXPECT_EQ(boxes_.Boxes()[0].caption, "Tessrin");
  EXPECT_FALSE(window_->ComPort1.Connected());
  Spin(300);
  EXPECT_EQ(window_->Button1.Caption(), "Stop");

  Click();
  ASSERT_TRUE(Idle());
  EXPECT_FALSE(window_->FRecording);
  EXPECT_EQ(boxes_.Boxes().size(), 1u) << "no start, no question";
  EXPECT_EQ(ReadWholeFile(target), "before the hang-up");
  EXPECT_FALSE(window_->ComPort1.EventThreadActive());
  EXPECT_EQ(window_->ComPort1.DeviceHandle(), nullptr);

  // The adapter comes back under the same name: the next Start records again.
  feeder_.reset();
  port_.reset();  // its links go first, so that they do not take the new ones
  port_ = std::make_unique<VirtualPort>("/dev/" + portName_, folder_ + "/far2",
                                        folder_ + "/socat2.log");
  ASSERT_TRUE(port_->Ready());
  feeder_ = std::make_unique<Feeder>(port_->FarPath());
  ASSERT_TRUE(feeder_->Ok());
  const std::string again = folder_ + "/again.bin";
  window_->Edit1.SetText(again);
  Click();
  ASSERT_TRUE(Shows("Stop"));
  EXPECT_TRUE(window_->ComPort1.Connected());
  feeder_->Send("after the port came back");
  ASSERT_TRUE(Counted(24));
  Click();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(ReadWholeFile(again), "after the port came back");
  EXPECT_EQ(boxes_.Boxes().size(), 1u);
}

}  // namespace
