// A long recording in the real window: random bytes pushed through a socat
// pair as fast as it takes them, recorded by the main window in Qt (offscreen)
// through the Linux driver into a file on disk. The file's SHA-256 must equal
// that of the bytes sent. Needs socat.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/main_form.h"
#include "platform/linux/linux_platform.h"
#include "support/soak_support.h"
#include "tests/support/capture_window.h"
#include "tests/support/qt_tests.h"
#include "ui/qt/qt_toolkit.h"

namespace soak {
namespace {

using test_support::CaptureWindow;

// The braces make the shift work in size_t: 64 gives 67108864 bytes, and 2048 would already
// overflow a 32-bit int.
constexpr std::size_t kSoakBytes = std::size_t{TESSRIN_SOAK_MIB} << 20;

bool Until(const std::function<bool()>& done,
           std::chrono::seconds deadline = std::chrono::seconds(30)) {
  return test_support::RunQtUntil(done, deadline);
}

// Records every modal box that opens and closes it with its default button.
class BoxRecorder {
 public:
  // A modal box blocks the code that opened it but runs an event loop of its own, in which this
  // timer still fires.
  BoxRecorder() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // A box still active at the next tick has been recorded already and must not be counted
      // twice.
      if (box == nullptr || box == last_) return;
      last_ = box;
      texts_.push_back(box->text().toStdString());
      box->reject();
    });
    timer_.start(20);
  }
  const std::vector<std::string>& Texts() const { return texts_; }

 private:
  QTimer timer_;
  // Only compared, never dereferenced, as the box may be gone by the next tick.
  QMessageBox* last_ = nullptr;
  std::vector<std::string> texts_;
};

// The digest must not depend on how the input is cut. The text has 56 bytes, which leaves no room
// for SHA-256's padding in the first 64-byte block, so a second block is needed; pieces of 7 make
// eight updates.
TEST(Sha256, KnownDigestsInPiecesOfAnySize) {
  Sha256 empty;
  EXPECT_EQ(empty.HexDigest(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const std::string text = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{63}, text.size()}) {
    Sha256 sha;
    for (std::size_t i = 0; i < text.size(); i += piece) {
      sha.Update(text.data() + i, std::min(piece, text.size() - i));
    }
    EXPECT_EQ(sha.HexDigest(), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1")
        << "pieces of " << piece;
  }
}

TEST(LongRecording, RandomBytesAtFullSpeedArriveUnchangedInTheFile) {
  TempFolder folder;
  VirtualPort port(folder / "ttySoak", folder / "ttySoak.far");
  if (!port.Ready()) GTEST_SKIP() << "socat could not make the virtual port";
  Feeder feeder(port.FarPath());
  ASSERT_TRUE(feeder.Ok());

  ProgramFolderFileSystem files(folder / "tessrin");
  FixedPortList ports({"ttySoak"});
  ui::qt::QtToolkit toolkit;
  toolkit.SetTitle("Tessrin");
  // The driver's device folder is the temporary one, where the virtual port `ttySoak` was made.
  platform_linux::LinuxPlatform platform(&toolkit.MainThread(),
                                         {.deviceFolder = folder.Path(), .ports = &ports});
  // Declared outside the window's block, so the texts can still be checked after the window is
  // gone.
  BoxRecorder boxes;
  {
    CaptureWindow window(toolkit, files, &platform.Driver());
    const std::string target = folder / "capture.bin";
    window.Edit1.SetText(target);
    window.Form().Show();
    // Clicking the native widget takes the same way through Qt's signals as a user's click.
    auto* button = qobject_cast<QAbstractButton*>(ui::qt::NativeWidget(window.Button1));
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_TRUE(Until([&] { return window.FRecording && window.Button1.Caption() == "Stop"; }));

    const auto start = Clock::now();
    feeder.SendStream(kSoakBytes, 0x5eed256);
    const std::string all = std::to_string(kSoakBytes) + " Bytes";
    // The label must show the exact total, so a single lost or extra byte ends in the timeout,
    // with the count reached in the message.
    ASSERT_TRUE(Until([&] { return window.Label5.Text() == all; }, std::chrono::seconds(240)))
        << window.Label5.Text();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_TRUE(feeder.WaitSent(std::chrono::seconds(10)));
    // The size is in units of 2^20 bytes but the speed in 10^6: 64 MiB in 2 s prints 33.6 MB/s.
    std::printf("%zu MiB recorded in %.2f s (%.1f MB/s)\n", kSoakBytes >> 20, seconds,
                static_cast<double>(kSoakBytes) / seconds / 1e6);

    button->click();
    // The file is examined only once the window is idle again, with the port closed and the timer
    // off.
    ASSERT_TRUE(Until([&] {
      return window.Button1.Caption() == "Start" && window.Edit1.Enabled() &&
             !window.ComPort1.Connected() && !window.Timer1->Enabled();
    }));
    EXPECT_EQ(FileSize(target), static_cast<long long>(kSoakBytes));
    EXPECT_EQ(Sha256OfFile(target), feeder.HexDigest());
  }
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts().front();
}

}  // namespace
}  // namespace soak
