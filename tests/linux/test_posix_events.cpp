// Waiting for events on a pseudo-terminal: new bytes, the stop signal, mask
// changes, hang-up and close.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <future>

#include "test_posix_pty.h"

namespace platform_linux {

// The component's names as the platform's own code sees them.
using namespace cport;
namespace {

using namespace std::chrono_literals;
using testing::OpenPty;

// Checks how a wait for device events ends on a pseudo-terminal: with events, stopped, or failed
// with an error. A test sets an event mask, starts a wait on a second thread, confirms that it
// blocks, and then acts from the test thread by sending bytes, setting the stop signal, changing
// the mask, hanging up or closing. The outcome comes back through a future as one result, together
// with the processor time the wait used. The waits share the fixture's device and its current stop
// signal, so a signal may be replaced only once no wait is using it.
struct WaitResult {
  WaitOutcome outcome = WaitOutcome::Failed;
  uint32_t mask = 0;
  OsError error = 0;
  double cpuSeconds = 0;  // of the waiting thread
};

// User and system time of the calling thread alone, so both readings around a wait must be taken
// on the thread that waits.
double ThreadCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class PosixEvents : public OpenPty {
 protected:
  // The base set-up comes first because device_, which makes the stop signal, belongs to the base.
  void SetUp() override {
    OpenPty::SetUp();
    stop_ = device_->CreateStopSignal();
    ASSERT_NE(stop_, nullptr);
  }

  WaitResult WaitNow() {
    WaitResult r;
    r.outcome = device_->WaitEvent(*stop_, r.mask, r.error);
    return r;
  }
  std::future<WaitResult> WaitAsync() {
    // The async policy forces a thread of its own; a deferred task would never report a timeout,
    // and StillBlocked would fail.
    return std::async(std::launch::async, [this] {
      const double before = ThreadCpuSeconds();
      WaitResult r = WaitNow();
      r.cpuSeconds = ThreadCpuSeconds() - before;
      return r;
    });
  }
  // A wait that should still be blocked a while after it began.
  static bool StillBlocked(std::future<WaitResult>& f) {
    return f.wait_for(300ms) == std::future_status::timeout;
  }
  static WaitResult Finish(std::future<WaitResult>& f) {
    EXPECT_EQ(f.wait_for(10s), std::future_status::ready) << "the wait did not end";
    return f.get();
  }

  // Takes what a single read delivers, at most 8192 bytes. Tests that need an exact content first
  // wait until that many bytes are queued.
  std::string ReadAll() {
    auto transfer = device_->CreateTransfer();
    std::string out(8192, '\0');
    uint32_t immediate = 0, got = 0;
    EXPECT_EQ(device_->StartRead(*transfer, out.data(), uint32_t(out.size()), immediate), 0);
    EXPECT_EQ(device_->WaitTransfer(*transfer, got), 0);
    out.resize(got);
    return out;
  }

  std::unique_ptr<StopSignal> stop_;
};

TEST_F(PosixEvents, NewBytesCompleteAWaitWithRxCharAndAreReadBackExactly) {
  ASSERT_EQ(device_->SetEventMask(0x05FF), 0);
  auto wait = WaitAsync();
  ASSERT_TRUE(StillBlocked(wait)) << "a wait completed without any byte";
  std::string bytes;
  // Each byte value once, control characters included, so a terminal setting that translates or
  // swallows any of them shows up in the comparison.
  for (int i = 0; i < 256; ++i) bytes += char(i);
  pty_.Send(bytes);
  WaitResult r = Finish(wait);
  EXPECT_EQ(r.outcome, WaitOutcome::Events);
  EXPECT_EQ(r.mask, kEvRxChar);
  // The wait may end on the first bytes to come, so the full count is awaited before reading.
  ASSERT_TRUE(testing::WaitQueued(*device_, 256));
  EXPECT_EQ(ReadAll(), bytes);
}

TEST_F(PosixEvents, UnreadBytesDoNotCompleteTheNextWait) {
  ASSERT_EQ(device_->SetEventMask(kEvRxChar), 0);
  pty_.Send("abc");
  WaitResult first = WaitNow();
  ASSERT_EQ(first.outcome, WaitOutcome::Events);
  ASSERT_TRUE(testing::WaitQueued(*device_, 3));

  auto second = WaitAsync();
  ASSERT_TRUE(StillBlocked(second)) << "queued bytes completed a second wait";
  stop_->Set();
  WaitResult r = Finish(second);
  EXPECT_EQ(r.outcome, WaitOutcome::Stopped);
  // The wait was blocked for at least 0.3 s, so a loop that polls without sleeping would use about
  // that much and exceed the limit.
  EXPECT_LT(r.cpuSeconds, 0.2) << "the blocked wait used the processor";
  EXPECT_EQ(ReadAll(), "abc");
}

TEST_F(PosixEvents, MoreBytesCompleteTheNextWaitWhileOldOnesAreUnread) {
  ASSERT_EQ(device_->SetEventMask(kEvRxChar), 0);
  pty_.Send("a");
  ASSERT_EQ(WaitNow().outcome, WaitOutcome::Events);
  pty_.Send("b");
  WaitResult r = WaitNow();
  EXPECT_EQ(r.outcome, WaitOutcome::Events);
  EXPECT_EQ(r.mask, kEvRxChar);
}

TEST_F(PosixEvents, NewBytesReportAfterReadsAndPurges) {
  ASSERT_EQ(device_->SetEventMask(kEvRxChar), 0);
  // Even rounds empty the queue by reading, odd ones by purging. Every round brings it back to 5
  // bytes, so comparing the count with the previous round's would show nothing new.
  for (int round = 0; round < 20; ++round) {
    pty_.Send("12345");
    ASSERT_EQ(WaitNow().mask, kEvRxChar) << round;
    ASSERT_TRUE(testing::WaitQueued(*device_, 5));
    if (round % 2 == 0) {
      ASSERT_EQ(ReadAll(), "12345");
    } else {
      ASSERT_EQ(device_->Purge(kPurgeRxClear), 0);
    }
  }
}

TEST_F(PosixEvents, TheStopSignalWinsAndStaysSet) {
  ASSERT_EQ(device_->SetEventMask(kEvRxChar), 0);
  auto wait = WaitAsync();
  ASSERT_TRUE(StillBlocked(wait));
  stop_->Set();
  EXPECT_EQ(Finish(wait).outcome, WaitOutcome::Stopped);
  // Bytes pending and the signal set: the signal wins, every time.
  pty_.Send("x");
  ASSERT_TRUE(testing::WaitQueued(*device_, 1));
  EXPECT_EQ(WaitNow().outcome, WaitOutcome::Stopped);
  EXPECT_EQ(WaitNow().outcome, WaitOutcome::Stopped);
  // A new event thread brings a new signal.
  stop_ = device_->CreateStopSignal();
  pty_.Send("y");
  EXPECT_EQ(WaitNow().outcome, WaitOutcome::Events);
}

TEST_F(PosixEvents, AMaskChangeCompletesThePendingWaitWithNoEvents) {
  ASSERT_EQ(device_->SetEventMask(kEvRxChar), 0);
  auto wait = WaitAsync();
  ASSERT_TRUE(StillBlocked(wait));
  ASSERT_EQ(device_->SetEventMask(0), 0);
  WaitResult r = Finish(wait);
  // A mask change ends the wait as Events with an empty mask, so a caller must accept a completion
  // that carries no event.
  EXPECT_EQ(r.outcome, WaitOutcome::Events);
  EXPECT_EQ(r.mask, 0u);

  // A change with no wait in progress leaves the next wait alone.
  ASSERT_EQ(device_->SetEventMask(kEvRxChar), 0);
  auto next = WaitAsync();
  EXPECT_TRUE(StillBlocked(next)) << "an earlier mask change completed a later wait";
  stop_->Set();
  EXPECT_EQ(Finish(next).outcome, WaitOutcome::Stopped);
}

TEST_F(PosixEvents, BytesOutsideTheMaskCompleteNothing) {
  ASSERT_EQ(device_->SetEventMask(kEvCts | kEvDsr | kEvRlsd | kEvRing | kEvErr | kEvBreak), 0);
  auto wait = WaitAsync();
  pty_.Send("data");
  // The bytes are known to have arrived before the check, so a wait that still blocks is ignoring
  // them and not merely early.
  ASSERT_TRUE(testing::WaitQueued(*device_, 4));
  EXPECT_TRUE(StillBlocked(wait)) << "bytes completed a wait that did not ask for them";
  stop_->Set();
  EXPECT_EQ(Finish(wait).outcome, WaitOutcome::Stopped);
}

TEST_F(PosixEvents, TheQueuePassingEightyPercentIsReportedOnce) {
  // With a queue size of 100 the mark lies at 80 bytes: 79 stays below it, 80 crosses it, 81 is
  // already past it. Reading everything arms it again, so the next 80 bytes cross it once more.
  ASSERT_EQ(device_->SetupQueues(100, 100), 0);
  ASSERT_EQ(device_->SetEventMask(kEvRxChar | kEvRx80Full), 0);
  pty_.Send(std::string(79, 'a'));
  ASSERT_TRUE(testing::WaitQueued(*device_, 79));
  EXPECT_EQ(WaitNow().mask, kEvRxChar);
  pty_.Send("b");
  ASSERT_TRUE(testing::WaitQueued(*device_, 80));
  EXPECT_EQ(WaitNow().mask, kEvRxChar | kEvRx80Full);
  pty_.Send("c");
  ASSERT_TRUE(testing::WaitQueued(*device_, 81));
  EXPECT_EQ(WaitNow().mask, kEvRxChar) << "still full is no new crossing";
  EXPECT_EQ(ReadAll().size(), 81u);
  pty_.Send(std::string(80, 'd'));
  ASSERT_TRUE(testing::WaitQueued(*device_, 80));
  EXPECT_EQ(WaitNow().mask, kEvRxChar | kEvRx80Full) << "emptied, then full again";
}

TEST_F(PosixEvents, AHangUpFailsOnceAndEveryLaterWaitAtOnce) {
  // The listener stores the name before it raises the count, and the test reads both only after
  // Finish has collected the wait's result.
  std::atomic<int> heard{0};
  std::string heardPort;
  driver_.SetHangupListener([&](const std::string& port) {
    heardPort = port;
    ++heard;
  });
  ASSERT_EQ(device_->SetEventMask(0x05FF), 0);
  auto wait = WaitAsync();
  ASSERT_TRUE(StillBlocked(wait));
  pty_.CloseMaster();
  WaitResult r = Finish(wait);
  EXPECT_EQ(r.outcome, WaitOutcome::Failed);
  EXPECT_EQ(r.error, EIO);
  EXPECT_EQ(heard.load(), 1);
  EXPECT_EQ(heardPort, pty_.name());

  // Later waits fail without blocking, and without calling the listener
  // again; a loop of them is bounded by its own count, not by a wake-up.
  for (int i = 0; i < 1000; ++i) {
    WaitResult again = WaitNow();
    ASSERT_EQ(again.outcome, WaitOutcome::Failed);
    ASSERT_EQ(again.error, EIO);
  }
  EXPECT_EQ(heard.load(), 1);
}

TEST_F(PosixEvents, CloseWakesABlockedWaitWhichFails) {
  ASSERT_EQ(device_->SetEventMask(kEvRxChar), 0);
  auto wait = WaitAsync();
  ASSERT_TRUE(StillBlocked(wait));
  device_->Close();
  WaitResult r = Finish(wait);
  EXPECT_EQ(r.outcome, WaitOutcome::Failed);
  // EBADF tells a local close from a hang-up, which gives EIO.
  EXPECT_EQ(r.error, EBADF);
  EXPECT_EQ(WaitNow().outcome, WaitOutcome::Failed);
}

TEST_F(PosixEvents, TheLastOwnerMayBeTheWaitingThread) {
  ASSERT_EQ(device_->SetEventMask(kEvRxChar), 0);
  // This second reference moves into the waiting thread and keeps the device alive during its
  // wait. The signal is passed as a plain pointer, since stop_ keeps owning it until after the
  // wait has ended.
  std::shared_ptr<Device> device = device_;
  StopSignal* stop = stop_.get();
  auto wait = std::async(std::launch::async, [device = std::move(device), stop]() mutable {
    uint32_t mask = 0;
    OsError error = 0;
    WaitOutcome outcome = device->WaitEvent(*stop, mask, error);
    device.reset();  // destroys the device here
    return outcome;
  });
  ASSERT_TRUE(wait.wait_for(300ms) == std::future_status::timeout);
  device_->Close();
  // Close has already woken the wait, so either thread may be the one to drop its reference last;
  // the wait must report its failure in both orders.
  device_.reset();
  ASSERT_EQ(wait.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(wait.get(), WaitOutcome::Failed);
}

}  // namespace
}  // namespace platform_linux
