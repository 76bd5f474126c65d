// The event thread's wait made while its hand-over still runs on the UI
// thread: it sleeps through the hand-over's end, counts nothing as its own
// before the gate has passed, and never blocks on the gate itself.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <random>
#include <thread>

#include "test_posix_pty.h"

namespace platform_linux {

// The component's names as the platform's own code sees them.
using namespace cport;
namespace {

using namespace std::chrono_literals;
using testing::OpenPty;

// A hand-over's gate that the test passes by hand.
class TestGate final : public HandOverGate {
 public:
  bool Passed() const override { return passed_.load(); }
  void Pass() { passed_ = true; }

 private:
  std::atomic<bool> passed_{false};
};

struct WaitResult {
  WaitOutcome outcome = WaitOutcome::Failed;
  uint32_t mask = 0;
  OsError error = 0;
};

class PosixWaitAhead : public OpenPty {
 protected:
  void SetUp() override {
    OpenPty::SetUp();
    stop_ = device_->CreateStopSignal();
    ASSERT_EQ(device_->SetEventMask(kEvRxChar), 0);
  }

  std::future<WaitResult> AheadAsync() {
    return std::async(std::launch::async, [this] {
      WaitResult r;
      r.outcome = device_->WaitEventAhead(*stop_, r.mask, r.error, gate_);
      return r;
    });
  }
  WaitResult WaitNow() {
    WaitResult r;
    r.outcome = device_->WaitEvent(*stop_, r.mask, r.error);
    return r;
  }
  static bool StillBlocked(std::future<WaitResult>& f) {
    return f.wait_for(300ms) == std::future_status::timeout;
  }
  static WaitResult Finish(std::future<WaitResult>& f) {
    EXPECT_EQ(f.wait_for(10s), std::future_status::ready) << "the wait did not end";
    return f.get();
  }
  std::unique_ptr<StopSignal> stop_;
  TestGate gate_;
};

TEST_F(PosixWaitAhead, ItSleepsThroughTheGateAndReportsTheBytesThatComeAfter) {
  auto wait = AheadAsync();
  ASSERT_TRUE(StillBlocked(wait));
  gate_.Pass();  // wakes nobody
  ASSERT_TRUE(StillBlocked(wait)) << "the gate's passing ended the wait";
  pty_.Send("after");
  const WaitResult r = Finish(wait);
  EXPECT_EQ(r.outcome, WaitOutcome::Events);
  EXPECT_EQ(r.mask, kEvRxChar);
  ASSERT_TRUE(testing::WaitQueued(*device_, 5));
  EXPECT_EQ(ReadQueued(), "after");
}

TEST_F(PosixWaitAhead, BytesBeforeTheGateAreLeftToTheWaitAfterIt) {
  auto wait = AheadAsync();
  ASSERT_TRUE(StillBlocked(wait));
  pty_.Send("during");
  const WaitResult r = Finish(wait);
  EXPECT_EQ(r.outcome, WaitOutcome::Gated);
  EXPECT_EQ(r.mask, 0u);
  gate_.Pass();
  const WaitResult next = WaitNow();  // reported at once, nothing new needed
  EXPECT_EQ(next.outcome, WaitOutcome::Events);
  EXPECT_EQ(next.mask, kEvRxChar);
  ASSERT_TRUE(testing::WaitQueued(*device_, 6));
  EXPECT_EQ(ReadQueued(), "during");
}

TEST_F(PosixWaitAhead, AGateAlreadyPassedMakesAPlainWait) {
  gate_.Pass();
  pty_.Send("x");
  auto wait = AheadAsync();
  const WaitResult r = Finish(wait);
  EXPECT_EQ(r.outcome, WaitOutcome::Events);
  EXPECT_EQ(r.mask, kEvRxChar);
}

TEST_F(PosixWaitAhead, AMaskChangeEndsItOnlyOnceTheGateHasPassed) {
  auto wait = AheadAsync();
  ASSERT_TRUE(StillBlocked(wait));
  ASSERT_EQ(device_->SetEventMask(kEvRxChar), 0);  // the hand-over's own change
  ASSERT_TRUE(StillBlocked(wait)) << "a change before the gate ended the wait";
  gate_.Pass();
  ASSERT_EQ(device_->SetEventMask(kEvRxChar | kEvBreak), 0);
  const WaitResult r = Finish(wait);
  EXPECT_EQ(r.outcome, WaitOutcome::Events);
  EXPECT_EQ(r.mask, 0u);
}

TEST_F(PosixWaitAhead, StopAndCloseEndItWithoutTheGate) {
  {
    auto wait = AheadAsync();
    ASSERT_TRUE(StillBlocked(wait));
    stop_->Set();
    EXPECT_EQ(Finish(wait).outcome, WaitOutcome::Stopped);
  }
  stop_ = device_->CreateStopSignal();
  auto wait = AheadAsync();
  ASSERT_TRUE(StillBlocked(wait));
  // As a hand-over that closes the device (the gate still shut) must not
  // wait for a thread that waits for it.
  device_->Close();
  const WaitResult r = Finish(wait);
  EXPECT_EQ(r.outcome, WaitOutcome::Failed);
  EXPECT_EQ(r.error, EBADF);
  device_.reset();
}

// A flood during a long hand-over fills the queue (4 KiB here) and holds the
// sender back; once the gate has passed, plain waits and reads take every
// byte in the order sent.
TEST_F(PosixWaitAhead, AFloodDuringTheHandOverArrivesWholeAndInOrder) {
  std::string sent(256 << 10, '\0');
  std::mt19937 random(7);
  for (char& c : sent) c = static_cast<char>(random());
  auto wait = AheadAsync();
  ASSERT_TRUE(StillBlocked(wait));
  std::thread sender([&] { pty_.Send(sent); });
  EXPECT_EQ(Finish(wait).outcome, WaitOutcome::Gated);
  ASSERT_TRUE(testing::WaitQueued(*device_, 4096)) << "the reader thread did not take over";
  gate_.Pass();
  std::string got;
  while (got.size() < sent.size()) {
    const WaitResult r = WaitNow();
    ASSERT_EQ(r.outcome, WaitOutcome::Events) << got.size();
    got += ReadQueued(65536);
  }
  sender.join();
  EXPECT_TRUE(got == sent) << "bytes differ or are out of order";
}

}  // namespace
}  // namespace platform_linux
