// The component's event thread on a real pseudo-terminal, handing batches to
// the UI thread (smThreadSync): its next wait runs while the UI thread
// processes, so these are the orders that wait must keep.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "cport/com_thread.h"
#include "cport/comport.h"
#include "test_posix_pty.h"
#include "ui/headless/headless_main_thread.h"

namespace platform_linux {

// The component's names as the platform's own code sees them.
using namespace cport;
namespace {

using namespace std::chrono_literals;
using testing::PtyPort;

class EventThreadOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.Ok()) << "needs a pseudo-terminal (openpty)";
    port_ = std::make_unique<TComPort>(nullptr, &driver_, &ui_);
    port_->SetPort(pty_.Name());
    port_->SetOnRxChar([this](TObject*, int32_t count) {
      ++notifications_;
      std::string buffer(static_cast<size_t>(count), '\0');
      buffer.resize(static_cast<size_t>(port_->Read(buffer.data(), count)));
      received_ += buffer;
      if (handler_) handler_();
    });
  }
  void TearDown() override { port_.reset(); }

  bool PumpUntil(const std::function<bool()>& done) {
    return ui_.PumpUntil(done, std::chrono::seconds(10));
  }
  // Waits, serving nothing, until `count` hand-overs are queued.
  bool QueuedUntil(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (ui_.PendingRequests() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  PtyPort pty_;
  PosixDeviceDriver driver_{pty_.Folder()};
  ui::headless::HeadlessMainThread ui_;
  std::unique_ptr<TComPort> port_;
  std::string received_;
  int notifications_ = 0;
  std::function<void()> handler_;
};

// Bytes that come while the handler still runs are reported by a batch of
// their own, with no further byte to wake anyone; bytes after a quiet spell
// are reported too.
TEST_F(EventThreadOnPty, BytesDuringAndAfterAHandOverAreEachReported) {
  handler_ = [this] {
    if (notifications_ == 1) {
      pty_.Send("during");
      std::this_thread::sleep_for(50ms);  // so that they surely come before the hand-over ends
    }
  };
  port_->Open();
  pty_.Send("first");
  ASSERT_TRUE(PumpUntil([&] { return received_ == "firstduring"; })) << received_;
  EXPECT_EQ(notifications_, 2);
  std::this_thread::sleep_for(100ms);  // the thread sleeps past the hand-over's end
  ui_.Pump();
  EXPECT_EQ(notifications_, 2);
  pty_.Send("later");
  ASSERT_TRUE(PumpUntil([&] { return received_ == "firstduringlater"; })) << received_;
  EXPECT_EQ(notifications_, 3);
  port_->Close();
}

// A handler that raises ends the thread at once, although its next wait was
// already sleeping and the line stays quiet; the port can still be read.
TEST_F(EventThreadOnPty, AHandlerThatRaisesEndsTheThreadWhileTheLineIsQuiet) {
  handler_ = [] { throw std::runtime_error("handler failed"); };
  port_->Open();
  pty_.Send("ab");
  ASSERT_TRUE(PumpUntil([&] {
    return port_->EventThread() != nullptr && port_->EventThread()->Finished();
  })) << "the thread went on waiting";
  EXPECT_EQ(notifications_, 1);
  EXPECT_TRUE(ui_.ExceptionMessages().empty());
  pty_.Send("cd");
  ASSERT_TRUE(testing::WaitQueued(*port_->DeviceHandle(), 2));
  char buffer[8];
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(port_->Read(buffer, 8))), "cd");
  EXPECT_EQ(notifications_, 1);
  port_->Close();
  EXPECT_FALSE(port_->Connected());
}

// Close from the UI thread while the next wait sleeps ahead, and while a
// batch still waits in its hand-over: the batch is processed first, then the
// close completes.
TEST_F(EventThreadOnPty, CloseEndsAWaitAheadAndRunsAPendingBatchFirst) {
  port_->Open();
  pty_.Send("one");
  ASSERT_TRUE(PumpUntil([&] { return received_ == "one"; }));
  port_->Close();  // the thread sleeps ahead
  EXPECT_FALSE(port_->Connected());

  port_->Open();
  pty_.Send("two");
  ASSERT_TRUE(QueuedUntil(1));  // not served: nothing pumps
  port_->Close();
  EXPECT_EQ(received_, "onetwo");
}

}  // namespace
}  // namespace platform_linux
