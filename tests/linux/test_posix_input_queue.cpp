// The Linux driver's own input queue on a pseudo-terminal: it takes more than
// the line discipline's 4 KiB, holds the sender back when full without losing
// a byte, survives a hang-up, a purge and a resize, and lets Close end a
// reader that the full queue holds back.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "platform/linux/posix_input_queue.h"
#include "test_posix_pty.h"

namespace platform_linux {

// The component's names as the platform's own code sees them.
using namespace cport;
namespace {

using namespace std::chrono_literals;
using testing::OpenPty;

constexpr uint32_t kFloor = 1u << 20;  // the least the queue holds

// Bytes whose order a lost, doubled or swapped chunk shows.
std::string Pattern(size_t size, uint32_t seed = 1) {
  std::string out(size, '\0');
  uint32_t x = seed;
  for (char& c : out) {
    x = x * 1664525u + 1013904223u;
    c = char(x >> 24);
  }
  return out;
}

class PosixInputQueue : public OpenPty {
 protected:
  void SetUp() override {
    OpenPty::SetUp();
    stop_ = device_->CreateStopSignal();
    // The writer must never block for good when a test fails.
    fcntl(pty_.Master(), F_SETFL, fcntl(pty_.Master(), F_GETFL) | O_NONBLOCK);
  }
  void TearDown() override {
    writerStop_ = true;
    if (writer_.valid()) writer_.wait();
    OpenPty::TearDown();
  }

  // Writes `bytes` to the master from a thread of its own, as a sender on
  // the line would; ends with the number of bytes written.
  void SendAsync(std::string bytes) {
    writer_ = std::async(std::launch::async, [this, bytes = std::move(bytes)] {
      size_t done = 0;
      const auto end = std::chrono::steady_clock::now() + 30s;
      while (done < bytes.size() && !writerStop_ && std::chrono::steady_clock::now() < end) {
        pollfd p{pty_.Master(), POLLOUT, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = write(pty_.Master(), bytes.data() + done, bytes.size() - done);
        if (n > 0) done += size_t(n);
      }
      return done;
    });
  }
  size_t WriterResult() {
    EXPECT_EQ(writer_.wait_for(30s), std::future_status::ready) << "the writer did not end";
    return writer_.get();
  }

  uint32_t Queued() {
    uint32_t errors = 0, queued = 0;
    EXPECT_EQ(device_->ClearError(errors, queued), 0);
    return queued;
  }
  // Reads until `size` bytes came or 20 s passed.
  std::string ReadAll(size_t size) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (got.size() < size && std::chrono::steady_clock::now() < end) {
      const std::string part = ReadQueued(256 * 1024);
      if (part.empty()) std::this_thread::sleep_for(1ms);
      got += part;
    }
    return got;
  }
  WaitOutcome WaitNow(uint32_t& mask, OsError& error) {
    return device_->WaitEvent(*stop_, mask, error);
  }
  std::future<WaitOutcome> WaitAsync(uint32_t& mask, OsError& error) {
    return std::async(std::launch::async, [this, &mask, &error] { return WaitNow(mask, error); });
  }

  std::unique_ptr<StopSignal> stop_;
  std::atomic<bool> writerStop_{false};
  std::future<size_t> writer_;
};

TEST_F(PosixInputQueue, HoldsFarMoreThanTheLineDisciplineAndGivesItInOneRead) {
  const std::string bytes = Pattern(200 * 1024);
  SendAsync(bytes);
  EXPECT_EQ(WriterResult(), bytes.size());
  ASSERT_TRUE(testing::WaitQueued(*device_, uint32_t(bytes.size())));
  EXPECT_EQ(Queued(), bytes.size()) << "the count is no longer capped at 4095";
  const std::string got = ReadQueued(uint32_t(bytes.size()) + 10);
  EXPECT_EQ(got.size(), bytes.size());
  EXPECT_TRUE(got == bytes) << "the bytes changed on their way";
  EXPECT_EQ(Queued(), 0u);
}

TEST_F(PosixInputQueue, AFullQueueHoldsTheSenderBackAndLosesNothing) {
  // Three times the queue, across the ring's end more than once.
  const std::string bytes = Pattern(3 * size_t{kFloor}, 7);
  SendAsync(bytes);
  ASSERT_TRUE(testing::WaitQueued(*device_, kFloor));
  EXPECT_EQ(writer_.wait_for(300ms), std::future_status::timeout)
      << "the sender should be held back while the queue is full";
  EXPECT_EQ(Queued(), kFloor) << "the queue overfilled";
  const std::string got = ReadAll(bytes.size());
  EXPECT_EQ(WriterResult(), bytes.size());
  ASSERT_EQ(got.size(), bytes.size());
  EXPECT_TRUE(got == bytes) << "bytes were lost, doubled or reordered";
}

TEST_F(PosixInputQueue, ManyArrivalsBeforeAWaitAreOneReportAndUnreadBytesNeverRefire) {
  ASSERT_EQ(device_->SetEventMask(kEvRxChar), 0);
  for (int i = 0; i < 20; ++i) {
    pty_.Send("chunk");
    ASSERT_TRUE(testing::WaitQueued(*device_, uint32_t(5 * (i + 1))));
  }
  uint32_t mask = 0;
  OsError error = 0;
  ASSERT_EQ(WaitNow(mask, error), WaitOutcome::Events);
  EXPECT_EQ(mask, kEvRxChar);
  uint32_t mask2 = 0;
  OsError error2 = 0;
  auto next = WaitAsync(mask2, error2);
  EXPECT_EQ(next.wait_for(300ms), std::future_status::timeout) << "a batch was reported twice";
  pty_.Send("more");
  ASSERT_EQ(next.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(next.get(), WaitOutcome::Events);
  EXPECT_EQ(mask2, kEvRxChar);
  EXPECT_EQ(ReadQueued(1000).size(), 104u);
}

TEST_F(PosixInputQueue, AReadThatLeavesBytesBehindBringsOneMoreReport) {
  ASSERT_EQ(device_->SetEventMask(kEvRxChar), 0);
  pty_.Send("0123456789");
  ASSERT_TRUE(testing::WaitQueued(*device_, 10));
  uint32_t mask = 0;
  OsError error = 0;
  ASSERT_EQ(WaitNow(mask, error), WaitOutcome::Events);
  // A reader with a small buffer hears of the rest without new bytes.
  EXPECT_EQ(ReadQueued(4), "0123");
  ASSERT_EQ(WaitNow(mask, error), WaitOutcome::Events);
  EXPECT_EQ(mask, kEvRxChar);
  // Left unread, the rest does not report again.
  uint32_t mask2 = 0;
  OsError error2 = 0;
  auto idle = WaitAsync(mask2, error2);
  EXPECT_EQ(idle.wait_for(300ms), std::future_status::timeout) << "unread bytes reported again";
  stop_->Set();
  ASSERT_EQ(idle.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(idle.get(), WaitOutcome::Stopped);
  EXPECT_EQ(ReadQueued(100), "456789");
}

// Hang-up with bytes still queued: they stay readable; the wait tells of
// bytes it has not reported before it fails, and the listener runs once.
struct HangupCase {
  const char* name;
  bool reportedBefore;  // a wait collected the bytes' report before the hang-up
};

void PrintTo(const HangupCase& c, std::ostream* os) { *os << c.name; }

class PosixInputQueueHangup : public PosixInputQueue,
                              public ::testing::WithParamInterface<HangupCase> {};

TEST_P(PosixInputQueueHangup, QueuedBytesSurviveAndTheEndComesOnce) {
  std::atomic<int> heard{0};
  driver_.SetHangupListener([&](const std::string&) { ++heard; });
  ASSERT_EQ(device_->SetEventMask(kEvRxChar | kEvErr), 0);
  const std::string bytes = Pattern(50000, 3);
  SendAsync(bytes);
  ASSERT_EQ(WriterResult(), bytes.size());
  ASSERT_TRUE(testing::WaitQueued(*device_, uint32_t(bytes.size())));
  uint32_t mask = 0;
  OsError error = 0;
  if (GetParam().reportedBefore) {
    ASSERT_EQ(WaitNow(mask, error), WaitOutcome::Events);
    ASSERT_EQ(mask, kEvRxChar);
  }
  pty_.CloseMaster();

  if (!GetParam().reportedBefore) {
    ASSERT_EQ(WaitNow(mask, error), WaitOutcome::Events) << "unreported bytes come first";
    EXPECT_EQ(mask, kEvRxChar);
    EXPECT_EQ(heard.load(), 0);
  }
  auto end = WaitAsync(mask, error);
  ASSERT_EQ(end.wait_for(10s), std::future_status::ready) << "the hang-up was not told";
  EXPECT_EQ(end.get(), WaitOutcome::Failed);
  EXPECT_EQ(error, EIO);
  EXPECT_EQ(heard.load(), 1);

  EXPECT_EQ(Queued(), bytes.size());
  const std::string got = ReadQueued(uint32_t(bytes.size()) + 1);
  EXPECT_TRUE(got == bytes) << got.size() << " of " << bytes.size() << " bytes";
  auto transfer = device_->CreateTransfer();
  char buffer[8];
  uint32_t immediate = 0;
  EXPECT_EQ(device_->StartRead(*transfer, buffer, sizeof buffer, immediate), EIO)
      << "an empty queue on a hung-up line";
  EXPECT_EQ(WaitNow(mask, error), WaitOutcome::Failed);
  EXPECT_EQ(heard.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(, PosixInputQueueHangup,
                         ::testing::Values(HangupCase{"BytesNotYetReported", false},
                                           HangupCase{"BytesAlreadyReported", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PosixInputQueue, BytesComingBetweenWaitsAreQueuedAtOnceAndReportedByTheNextWait) {
  ASSERT_EQ(device_->SetEventMask(kEvRxChar), 0);
  pty_.Send("a");
  uint32_t mask = 0;
  OsError error = 0;
  ASSERT_EQ(WaitNow(mask, error), WaitOutcome::Events);
  EXPECT_EQ(ReadQueued(100), "a");
  // No wait in progress, as while a batch is delivered: the device still
  // takes the bytes off the tty.
  pty_.Send("bc");
  ASSERT_TRUE(testing::WaitQueued(*device_, 2));
  auto next = WaitAsync(mask, error);
  ASSERT_EQ(next.wait_for(10s), std::future_status::ready) << "the bytes were never reported";
  EXPECT_EQ(next.get(), WaitOutcome::Events);
  EXPECT_EQ(mask, kEvRxChar);
  EXPECT_EQ(ReadQueued(100), "bc");
}

// The tty is read by the event thread while it waits and by the reader
// thread while the application is busy between waits; the turn changes at
// every wait. A stream arriving across many such changes, read as an
// application reads it (on each report, with a bounded buffer, sometimes
// slowly), must come out whole and in order, and every byte must be
// reported: the loop below reads only after a report.
struct StreamCase {
  const char* name;
  uint32_t readSize;  // the application's buffer
  int slowEvery;      // every n-th report the application takes its time (0: never)
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class PosixInputQueueStream : public PosixInputQueue,
                              public ::testing::WithParamInterface<StreamCase> {};

TEST_P(PosixInputQueueStream, BytesArrivingAcrossWaitsAndBusySpellsStayWholeAndInOrder) {
  ASSERT_EQ(device_->SetEventMask(kEvRxChar), 0);
  const std::string bytes = Pattern(3 * size_t{kFloor} / 2, 11);
  // Pieces of varying size with short gaps, so arrivals fall both into waits
  // and into the spells between them.
  writer_ = std::async(std::launch::async, [this, &bytes] {
    size_t done = 0;
    uint32_t x = 5;
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (done < bytes.size() && !writerStop_ && std::chrono::steady_clock::now() < end) {
      x = x * 1664525u + 1013904223u;
      const size_t piece = std::min<size_t>(1 + (x >> 8) % 9000, bytes.size() - done);
      size_t sent = 0;
      while (sent < piece && !writerStop_) {
        pollfd p{pty_.Master(), POLLOUT, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = write(pty_.Master(), bytes.data() + done + sent, piece - sent);
        if (n > 0) sent += size_t(n);
      }
      done += sent;
      if ((x >> 4) % 4 == 0)
        std::this_thread::sleep_for(std::chrono::microseconds((x >> 12) % 400));
    }
    return done;
  });
  // Ends a wait that would never return because a report was lost.
  std::atomic<bool> finished{false};
  auto watchdog = std::async(std::launch::async, [&] {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!finished && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    stop_->Set();
  });
  std::string got;
  int reports = 0;
  while (got.size() < bytes.size()) {
    uint32_t mask = 0;
    OsError error = 0;
    if (WaitNow(mask, error) != WaitOutcome::Events) break;
    ++reports;
    if (GetParam().slowEvery != 0 && reports % GetParam().slowEvery == 0)
      std::this_thread::sleep_for(2ms);
    got += ReadQueued(GetParam().readSize);
  }
  finished = true;
  watchdog.wait();
  EXPECT_EQ(WriterResult(), bytes.size());
  ASSERT_EQ(got.size(), bytes.size()) << "a report was lost after " << reports << " reports";
  EXPECT_TRUE(got == bytes) << "bytes were lost, doubled or reordered";
}

INSTANTIATE_TEST_SUITE_P(, PosixInputQueueStream,
                         ::testing::Values(StreamCase{"EverythingAtOnce", 1u << 20, 0},
                                           StreamCase{"SmallBufferLeavesBytesBehind", 4096, 0},
                                           StreamCase{"SlowApplication", 64 * 1024, 3},
                                           // The queue fills: the event thread leaves the tty to
                                           // the reader, which waits for room.
                                           StreamCase{"ApplicationSlowerThanTheLine", 16 * 1024,
                                                      1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A burst that arrives while the application is busy is the reader thread's
// to read to its end, the event thread waiting only for its reports; when the
// tty runs dry the tty is the event thread's again. Each burst here is sent
// only once the last one has been taken, so the last bytes of every burst
// must be reported by themselves: no later arrival comes to rescue a report
// lost as the turn goes back.
TEST_F(PosixInputQueue, TheLastBytesOfEveryBurstAreReportedWithoutALaterArrival) {
  ASSERT_EQ(device_->SetEventMask(kEvRxChar), 0);
  constexpr size_t kBursts = 40;
  std::vector<std::string> bursts;
  for (size_t i = 0; i < kBursts; ++i)
    bursts.push_back(Pattern(1 + (i * 7919) % (96 * 1024), uint32_t(i + 3)));
  std::atomic<size_t> taken{0};
  writer_ = std::async(std::launch::async, [&] {
    size_t sentTotal = 0;
    for (const std::string& burst : bursts) {
      // Lock step: the previous burst has been read in full.
      const auto end = std::chrono::steady_clock::now() + 20s;
      while (taken < sentTotal && !writerStop_ && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(100us);
      size_t sent = 0;
      while (sent < burst.size() && !writerStop_ && std::chrono::steady_clock::now() < end) {
        pollfd p{pty_.Master(), POLLOUT, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = write(pty_.Master(), burst.data() + sent, burst.size() - sent);
        if (n > 0) sent += size_t(n);
      }
      sentTotal += sent;
    }
    return sentTotal;
  });
  std::atomic<bool> finished{false};
  auto watchdog = std::async(std::launch::async, [&] {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!finished && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    stop_->Set();
  });
  std::string expected;
  for (const std::string& burst : bursts) expected += burst;
  std::string got;
  int reports = 0;
  while (got.size() < expected.size()) {
    uint32_t mask = 0;
    OsError error = 0;
    if (WaitNow(mask, error) != WaitOutcome::Events) break;
    ++reports;
    // Busy for a while after each report, as a window painting its count:
    // the burst goes on arriving meanwhile, into the reader's hands.
    std::this_thread::sleep_for(200us);
    got += ReadQueued(16 * 1024);
    taken = got.size();
  }
  finished = true;
  watchdog.wait();
  EXPECT_EQ(WriterResult(), expected.size());
  ASSERT_EQ(got.size(), expected.size()) << "a report was lost after " << reports << " reports";
  EXPECT_TRUE(got == expected) << "bytes were lost, doubled or reordered";
}

TEST_F(PosixInputQueue, ClearingEmptiesOurQueueAndTheKernels) {
  ASSERT_EQ(device_->SetEventMask(kEvRxChar), 0);
  // More than our queue holds: the rest waits in the kernel and in the
  // writer, and must be gone too once the writer has stopped.
  const std::string bytes = Pattern(size_t{kFloor} + 20000, 5);
  SendAsync(bytes);
  ASSERT_TRUE(testing::WaitQueued(*device_, kFloor));
  writerStop_ = true;
  writer_.wait();
  ASSERT_EQ(device_->Purge(kPurgeRxClear), 0);
  EXPECT_EQ(Queued(), 0u);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(Queued(), 0u) << "bytes the kernel held came in after the purge";

  // Only what is sent afterwards is reported and read.
  uint32_t mask = 0;
  OsError error = 0;
  auto wait = WaitAsync(mask, error);
  EXPECT_EQ(wait.wait_for(300ms), std::future_status::timeout) << "discarded bytes were reported";
  pty_.Send("fresh");
  ASSERT_EQ(wait.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(wait.get(), WaitOutcome::Events);
  EXPECT_EQ(mask, kEvRxChar);
  ASSERT_TRUE(testing::WaitQueued(*device_, 5));
  EXPECT_EQ(ReadQueued(100), "fresh");
}

TEST_F(PosixInputQueue, ALargerInputSizeGrowsTheQueueKeepingItsBytes) {
  ASSERT_EQ(device_->SetEventMask(kEvRxChar | kEvRx80Full), 0);
  const uint32_t size = 2 * kFloor;
  const std::string bytes = Pattern(size, 9);
  const std::string first = bytes.substr(0, 300000);
  SendAsync(first);
  ASSERT_EQ(WriterResult(), first.size());
  ASSERT_TRUE(testing::WaitQueued(*device_, uint32_t(first.size())));
  ASSERT_EQ(device_->SetupQueues(int32_t(size), 2048), 0);

  // Up to just below 80 % of the new size: no warning yet.
  const size_t threshold = size_t{size} * 8 / 10;
  uint32_t mask = 0;
  OsError error = 0;
  ASSERT_EQ(WaitNow(mask, error), WaitOutcome::Events);
  EXPECT_EQ(mask, kEvRxChar);
  SendAsync(bytes.substr(first.size(), threshold - 1 - first.size()));
  ASSERT_EQ(WriterResult(), threshold - 1 - first.size());
  ASSERT_TRUE(testing::WaitQueued(*device_, uint32_t(threshold - 1)));
  ASSERT_EQ(WaitNow(mask, error), WaitOutcome::Events);
  EXPECT_EQ(mask, kEvRxChar);
  // The rest passes 80 % and fits, which the floor alone would not hold.
  SendAsync(bytes.substr(threshold - 1));
  ASSERT_EQ(WriterResult(), bytes.size() - (threshold - 1));
  ASSERT_TRUE(testing::WaitQueued(*device_, size));
  ASSERT_EQ(WaitNow(mask, error), WaitOutcome::Events);
  EXPECT_EQ(mask, kEvRxChar | kEvRx80Full);
  const std::string got = ReadQueued(size);
  EXPECT_TRUE(got == bytes) << got.size() << " of " << bytes.size() << " bytes";
}

// The ring alone, without a line: a resize while a producer's read is in
// progress moves the bytes that read brings too.
TEST(InputQueueRing, AResizeDuringAReadKeepsTheBytesItBrings) {
  InputQueue queue(16);
  InputQueue::Space span = queue.BeginWrite();
  std::memcpy(span.data, "abc", 3);
  queue.EndWrite(3);
  span = queue.BeginWrite();  // a read in progress
  auto resize = std::async(std::launch::async, [&] { queue.Resize(64); });
  // The resize holds the ring: a second producer is refused, and not
  // because of the first.
  ASSERT_TRUE(testing::WaitUntil([&] {
    const InputQueue::Space other = queue.TryBeginWrite();
    return other.data == nullptr && !other.busy;
  }));
  std::memcpy(span.data, "defg", 4);
  queue.EndWrite(4);
  resize.get();
  EXPECT_EQ(queue.Capacity(), 64u);
  uint8_t out[16] = {};
  const InputQueue::Taken taken = queue.Take(out, sizeof out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), taken.bytes), "abcdefg");
}

// Two producers (one claiming as the reader thread does, one as the event
// thread does, without the lock), small and large takes, and resizes that
// move the ring: every byte comes out once and in order. The position in
// the stream is shared without a lock of its own, as the tty's is: only the
// claim keeps the producers apart.
TEST(InputQueueRing, TwoProducersTakesAndResizesKeepEveryByteOnceInOrder) {
  const std::string sent = Pattern(size_t{4} << 20);
  InputQueue queue(64 << 10);
  size_t done = 0;  // the claim's holder's
  std::atomic<bool> over{false};
  const auto produce = [&](bool waits) {
    while (!over) {
      const InputQueue::Space span = waits ? queue.BeginWrite() : queue.TryBeginWrite();
      if (span.shut) return;
      if (span.data == nullptr) {
        std::this_thread::yield();
        continue;
      }
      const size_t n = std::min({span.size, sent.size() - done, size_t{7000}});
      std::memcpy(span.data, sent.data() + done, n);
      done += n;
      const bool last = done == sent.size();
      queue.EndWrite(n);
      if (last) over = true;
    }
  };
  std::thread reader(produce, true);
  std::thread events(produce, false);
  std::thread resizer([&] {
    // A few hundred moves of the ring, spread over the stream.
    for (size_t i = 0; i < 400 && !over; ++i) {
      queue.Resize(i % 2 ? (64 << 10) : (128 << 10));
      std::this_thread::yield();
    }
  });
  std::string got;
  std::vector<uint8_t> buffer(20000);
  const size_t sizes[] = {1, 100, 4096, 4097, 20000};
  for (size_t i = 0; got.size() < sent.size(); ++i) {
    const InputQueue::Taken taken = queue.Take(buffer.data(), sizes[i % std::size(sizes)]);
    got.append(reinterpret_cast<char*>(buffer.data()), taken.bytes);
    if (taken.bytes == 0) std::this_thread::yield();
  }
  queue.Shut();  // a producer waiting for room or for the claim ends
  resizer.join();
  events.join();
  reader.join();
  EXPECT_TRUE(got == sent) << "the stream came out changed";
}

TEST_F(PosixInputQueue, CloseEndsAReaderThatAFullQueueHoldsBack) {
  SendAsync(Pattern(2 * size_t{kFloor}));
  ASSERT_TRUE(testing::WaitQueued(*device_, kFloor));
  auto closing = std::async(std::launch::async, [this] { device_->Close(); });
  ASSERT_EQ(closing.wait_for(10s), std::future_status::ready) << "Close did not end";
  uint32_t errors = 0, queued = 0;
  EXPECT_EQ(device_->ClearError(errors, queued), EBADF);
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TEST_F(PosixInputQueue, AnIdleLineCostsNoProcessorTime) {
  // With bytes queued and unread, and with none: the reader blocks in poll.
  pty_.Send("unread");
  ASSERT_TRUE(testing::WaitQueued(*device_, 6));
  const double before = ProcessCpuSeconds();
  std::this_thread::sleep_for(500ms);
  EXPECT_LT(ProcessCpuSeconds() - before, 0.1) << "something spins while the line is idle";
}

}  // namespace
}  // namespace platform_linux
