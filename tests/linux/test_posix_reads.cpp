// Reads and their timeouts on a pseudo-terminal.
#include <gtest/gtest.h>

#include <cerrno>
#include <future>

#include "test_posix_pty.h"

namespace platform_linux {

// The component's names as the platform's own code sees them.
using namespace cport;
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::OpenPty;

// Runs reads against a device opened on a pseudo-terminal and checks their bytes, error codes and
// elapsed time under different timeout settings. One helper performs a whole read, start then
// wait; a second runs it on another thread, so the test can send, purge, close or hang up while
// the read is blocked. The base fixture sets timeouts that return at once, and a test that needs
// others must set them before it starts the read. Sent bytes reach the input queue with a delay,
// so tests wait for the queue count before relying on it.
constexpr uint32_t kMax = 0xFFFFFFFFu;

// Both codes start at -1, so a step that never ran cannot pass for success, which is 0.
struct ReadResult {
  OsError started = -1;
  OsError error = -1;
  std::string bytes;
  Clock::duration took{};
};

class PosixReads : public OpenPty {
 protected:
  ReadResult ReadNow(uint32_t count) {
    ReadResult r;
    auto transfer = device_->CreateTransfer();
    std::string buffer(count, '\0');
    uint32_t immediate = 0, got = 0;
    const auto start = Clock::now();
    r.started = device_->StartRead(*transfer, buffer.data(), count, immediate);
    // A read that failed to start is not waited for: error stays -1, got stays 0 and bytes ends up
    // empty.
    if (r.started == 0) r.error = device_->WaitTransfer(*transfer, got);
    r.took = Clock::now() - start;
    buffer.resize(got);
    r.bytes = buffer;
    return r;
  }
  std::future<ReadResult> ReadAsync(uint32_t count) {
    return std::async(std::launch::async, [this, count] { return ReadNow(count); });
  }
  // Ends a read that is stuck, so that a wrong rule fails instead of hanging.
  ReadResult Finish(std::future<ReadResult>& f) {
    // A future from std::async blocks in get and in its destructor until its thread returns. After
    // 10 s the device is therefore closed, which makes a blocked read fail, and get can collect
    // the result.
    if (f.wait_for(10s) != std::future_status::ready) {
      ADD_FAILURE() << "the read did not end";
      device_->Close();
    }
    return f.get();
  }
  void Timeouts(uint32_t interval, uint32_t multiplier, uint32_t constant) {
    TimeoutSettings t;
    t.ReadIntervalTimeout = interval;
    t.ReadTotalTimeoutMultiplier = multiplier;
    t.ReadTotalTimeoutConstant = constant;
    ASSERT_EQ(device_->SetTimeouts(t), 0);
  }
  uint32_t Queued() {
    uint32_t errors = 0, queued = 0;
    EXPECT_EQ(device_->ClearError(errors, queued), 0);
    return queued;
  }
};

TEST_F(PosixReads, WithTheDefaultTimeoutsAReadTakesWhatIsQueued) {
  ReadResult empty = ReadNow(100);
  // An empty queue is a success with no bytes, not an error.
  EXPECT_EQ(empty.error, 0);
  EXPECT_EQ(empty.bytes, "");

  pty_.Send("0123456789");
  ASSERT_TRUE(testing::WaitQueued(*device_, 10));
  EXPECT_EQ(Queued(), 10u);
  // Asking for 0 bytes must take nothing from the queue: the next read still starts at "0", and
  // after its 4 bytes 6 of the 10 remain.
  EXPECT_EQ(ReadNow(0).bytes, "");
  EXPECT_EQ(ReadNow(4).bytes, "0123");
  EXPECT_EQ(Queued(), 6u);
  EXPECT_EQ(ReadNow(100).bytes, "456789");
  EXPECT_EQ(Queued(), 0u);
}

TEST_F(PosixReads, TheImmediateCountIsWhatTheReadPlaced) {
  pty_.Send("abc");
  ASSERT_TRUE(testing::WaitQueued(*device_, 3));
  auto transfer = device_->CreateTransfer();
  char buffer[8];
  uint32_t immediate = 0, got = 0;
  ASSERT_EQ(device_->StartRead(*transfer, buffer, sizeof buffer, immediate), 0);
  EXPECT_EQ(immediate, 3u);
  ASSERT_EQ(device_->WaitTransfer(*transfer, got), 0);
  EXPECT_EQ(got, 3u);
}

TEST_F(PosixReads, ALargeBurstArrivesWholeAndInOrder) {
  std::string burst;
  for (int i = 0; i < 12000; ++i) burst += char('a' + i % 26);
  // The burst is about three times the 4096-byte input queue the fixture sets up, so the sender
  // gets its own thread and may be held back while this one drains the queue.
  auto writer = std::async(std::launch::async, [&] { pty_.Send(burst); });
  std::string got;
  const auto end = Clock::now() + 10s;
  // With these timeouts a read may return nothing while the sender is still busy, so an empty
  // result does not end the loop; only the full size or the deadline does.
  while (got.size() < burst.size() && Clock::now() < end) {
    got += ReadNow(65536).bytes;
    std::this_thread::sleep_for(1ms);
  }
  writer.get();
  EXPECT_TRUE(got == burst) << got.size() << " of " << burst.size() << " bytes";
}

struct TimeoutCase {
  const char* rule;
  uint32_t interval, multiplier, constant;
  uint32_t count;
  const char* before;  // queued when the read starts
  const char* later;   // sent 100 ms after the start ("" for nothing)
  const char* expected;
  // Kept about 50 ms or more below the nominal time, because the clock starts on the reading
  // thread, possibly after the test has begun its 100 ms sleep.
  Clock::duration atLeast;  // the read must not have ended sooner
};

TEST_F(PosixReads, TheThreeTimeoutRules) {
  // The multiplier case allows 50 x 4 + 100 = 300 ms. In the interval case the bytes come at about
  // 100 ms and the 150 ms gap after them ends the read. A constant of 20000 exceeds the 10 s limit
  // in Finish, so a read that sits out its timeout instead of ending on its bytes fails. In the
  // last case 3 x kMax + kMax does not fit in 32 bits, and the read must still end on its count.
  const TimeoutCase cases[] = {
      {"at once, nothing queued", kMax, 0, 0, 10, "", "", "", 0ms},
      {"total: times out with nothing", 0, 0, 300, 10, "", "", "", 250ms},
      {"total: times out with part", 0, 0, 300, 10, "abc", "", "abc", 250ms},
      {"total: multiplier x count + constant", 0, 50, 100, 4, "", "", "", 250ms},
      {"total: ends when count bytes are there", 0, 0, 20000, 5, "ab", "cde", "abcde", 50ms},
      {"no timeouts: waits for count bytes", 0, 0, 0, 5, "a", "bcde", "abcde", 50ms},
      {"interval: a gap ends the read", 150, 0, 0, 100, "", "xyz", "xyz", 150ms},
      {"first byte: returns what is queued", kMax, kMax, 20000, 100, "q", "", "q", 0ms},
      {"first byte: waits for one", kMax, kMax, 20000, 100, "", "w", "w", 50ms},
      {"first byte: times out", kMax, kMax, 300, 100, "", "", "", 250ms},
      {"largest total: ends on count", 0, kMax, kMax, 3, "", "abc", "abc", 50ms},
  };
  for (const TimeoutCase& c : cases) {
    SCOPED_TRACE(c.rule);
    // The cases share one device, so bytes left by a failed case must not count for the next one.
    ASSERT_EQ(device_->Purge(kPurgeRxClear), 0);
    Timeouts(c.interval, c.multiplier, c.constant);
    if (*c.before) {
      pty_.Send(c.before);
      ASSERT_TRUE(testing::WaitQueued(*device_, uint32_t(strlen(c.before))));
    }
    auto read = ReadAsync(c.count);
    if (*c.later) {
      std::this_thread::sleep_for(100ms);
      pty_.Send(c.later);
    }
    ReadResult r = Finish(read);
    EXPECT_EQ(r.started, 0);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.bytes, c.expected);
    EXPECT_GE(r.took, c.atLeast);
  }
}

TEST_F(PosixReads, PurgeWithRxAbortFailsABlockedRead) {
  Timeouts(0, 0, 0);
  auto read = ReadAsync(10);
  // All three timeouts are 0, so the read has no time limit and must still be blocked here for the
  // purge to have something to abort.
  ASSERT_EQ(read.wait_for(300ms), std::future_status::timeout) << "nothing should end the read";
  ASSERT_EQ(device_->Purge(kPurgeTxAbort | kPurgeRxAbort), 0);
  ReadResult r = Finish(read);
  EXPECT_EQ(r.started, 0);
  EXPECT_EQ(r.error, ECANCELED);
  // The next read is not affected.
  Timeouts(kMax, 0, 0);
  pty_.Send("ok");
  ASSERT_TRUE(testing::WaitQueued(*device_, 2));
  EXPECT_EQ(ReadNow(10).bytes, "ok");
}

TEST_F(PosixReads, CloseFailsABlockedRead) {
  Timeouts(0, 0, 0);
  auto read = ReadAsync(10);
  ASSERT_EQ(read.wait_for(300ms), std::future_status::timeout);
  device_->Close();
  ReadResult r = Finish(read);
  EXPECT_EQ(r.started, 0);
  EXPECT_NE(r.error, 0);
  // Once closed, the device refuses at the start, so ReadNow returns without waiting.
  EXPECT_EQ(ReadNow(10).started, EBADF);
}

// The read without a transfer completes only where the timeouts never make
// a read wait; elsewhere it leaves the queue alone for the transfer's way.
TEST_F(PosixReads, AReadWithoutATransferCompletesOnlyWhereNoReadWaits) {
  struct Case {
    const char* name;
    TimeoutSettings timeouts;
    uint32_t count;
    bool done;
    std::string bytes;
  };
  const Case cases[] = {
      {"at once", {kMax, 0, 0, 0, 0}, 4, true, "0123"},
      {"at once, more than queued", {kMax, 0, 0, 0, 0}, 100, true, "0123456789"},
      {"nothing asked", {0, 0, 0, 0, 0}, 0, true, ""},
      {"first byte within a time", {kMax, 0, 50, 0, 0}, 4, false, ""},
      {"the whole count", {0, 0, 0, 0, 0}, 4, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The "at once" case leaves 6 bytes behind; without the purge they would come before the next
    // case's data.
    ASSERT_EQ(device_->Purge(kPurgeRxClear), 0);
    pty_.Send("0123456789");
    ASSERT_TRUE(testing::WaitQueued(*device_, 10));
    ASSERT_EQ(device_->SetTimeouts(c.timeouts), 0);
    std::string buffer(c.count, '\0');
    // Both outputs start with values no case expects, so a call that fails to set them is caught.
    // With got left at 99, for example, the queue check below would compare with 10 - 99, wrapped
    // around.
    uint32_t got = 99;
    bool done = !c.done;
    EXPECT_EQ(device_->ReadQueued(buffer.data(), c.count, got, done), 0);
    EXPECT_EQ(done, c.done);
    EXPECT_EQ(buffer.substr(0, got), c.bytes);
    EXPECT_EQ(Queued(), 10u - got);
  }
  // A hung-up line is no empty queue; a closed device refuses.
  Timeouts(kMax, 0, 0);
  ASSERT_EQ(device_->Purge(kPurgeRxClear), 0);
  pty_.CloseMaster();
  char buffer[4];
  uint32_t got = 0;
  bool done = false;
  // The hang-up may take a moment to reach the device, so the call is repeated until it reports
  // EIO.
  ASSERT_TRUE(testing::WaitUntil([&] {
    return device_->ReadQueued(buffer, sizeof buffer, got, done) == EIO;
  }));
  device_->Close();
  EXPECT_EQ(device_->ReadQueued(buffer, sizeof buffer, got, done), EBADF);
}

TEST_F(PosixReads, AHangUpFailsReads) {
  Timeouts(0, 0, 0);
  auto read = ReadAsync(10);
  ASSERT_EQ(read.wait_for(300ms), std::future_status::timeout);
  pty_.CloseMaster();
  ReadResult r = Finish(read);
  EXPECT_EQ(r.error, EIO);
  Timeouts(kMax, 0, 0);
  // The blocked read had started and failed in its wait; this one is refused at the start, even
  // with timeouts under which an empty queue gives success and no bytes.
  EXPECT_EQ(ReadNow(10).started, EIO) << "a hung-up line is no empty queue";
}

}  // namespace
}  // namespace platform_linux
