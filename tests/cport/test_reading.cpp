// Reading received data: the queue count, Read through its transfer record,
// and every failure with the record released.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/cport/support/port_fixture.h"

namespace cport {
namespace {

using testing::PortTest;
using testing::WaitUntil;
using Lines = std::vector<std::string>;

class ReadingTest : public PortTest {
 protected:
  void SetUp() override {
    port->SetEvents({evRing});  // nothing reads the bytes behind the test's back
    port->Open();
    // Drops the calls made by Open, so a test sees just its own.
    driver.ClearLog();
  }
};

TEST_F(ReadingTest, ReadReturnsWhatIsQueuedUpToCount) {
  struct Case {
    std::string queued;
    int32_t count;
    int32_t read;
    int32_t left;
  };
  // A count of zero or less reads nothing: with -1 the three bytes stay queued.
  const Case cases[] = {
      {"", 100, 0, 0},          {"0123456789", 4, 4, 6},   {"0123456789", 100, 10, 0},
      {"0123456789", 0, 0, 10}, {"0123456789", 10, 10, 0}, {"abc", -1, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queued + " / " + std::to_string(c.count));
    // Reopening empties the queue; otherwise the 6 bytes left by the second row would be read in
    // the third.
    port->Close();
    port->Open();
    Device().Inject(c.queued);
    char buffer[128] = {};
    EXPECT_EQ(port->Read(buffer, c.count), c.read);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(c.read)),
              c.queued.substr(0, static_cast<size_t>(c.read)));
    EXPECT_EQ(port->BytesWaiting(), c.left);
    EXPECT_EQ(Device().LiveTransfers(), 0);
  }
}

TEST_F(ReadingTest, ReadStartsWaitsAndResetsTheLineErrors) {
  Device().Inject("xy");
  char buffer[8];
  port->Read(buffer, 8);
  // ClearError comes last, after the transfer is complete; it is also what makes a completed Read
  // reset pending line errors.
  EXPECT_EQ(driver.Log(), (Lines{"StartRead 8", "WaitTransfer", "ClearError"}));
}

TEST_F(ReadingTest, BytesWaitingAndACompletedReadResetPendingLineErrors) {
  Device().AddLineErrors(kCeFrame);
  EXPECT_EQ(port->BytesWaiting(), 0);
  EXPECT_TRUE(port->ReadLineErrors().Empty());

  Device().AddLineErrors(kCeOverrun);
  char buffer[4];
  EXPECT_EQ(port->Read(buffer, 4), 0);
  EXPECT_TRUE(port->ReadLineErrors().Empty());

  // The counter-check: with no queue count or Read in between, the error is still there to be
  // reported.
  Device().AddLineErrors(kCeOverrun);
  EXPECT_EQ(port->ReadLineErrors(), TComErrors({leOverrun}));
}

TEST_F(ReadingTest, AReadThatMustWaitCompletesWhenTheBytesArrive) {
  port->Timeouts().SetReadInterval(0);  // all zero: wait for the whole count
  std::thread feeder([this] {
    // Injecting earlier would let the read find its bytes already queued, and the wait would never
    // be exercised.
    ASSERT_TRUE(WaitUntil([this] { return Device().PendingReads() == 1; }));
    Device().Inject("abcd");
  });
  char buffer[4];
  EXPECT_EQ(port->Read(buffer, 4), 4);
  feeder.join();
  EXPECT_EQ(std::string(buffer, 4), "abcd");
}

struct FailureCase {
  const char* name;
  const char* operation;
  OsError code;
  int32_t expectedCode;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ReadFailures : public ReadingTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReadFailures, RaiseTheirCodeAndReleaseTheRecord) {
  const FailureCase& c = GetParam();
  // With bytes queued the read would succeed, so the armed failure is the sole cause of the error.
  Device().Inject("abc");
  driver.FailNext(c.operation, c.code);
  char buffer[8] = {};
  try {
    port->Read(buffer, 8);
    FAIL() << "no error";
  } catch (const EComPort& e) {
    EXPECT_EQ(e.ErrorCode(), c.expectedCode);
    EXPECT_EQ(e.WinErrorCode(), c.code);
  }
  EXPECT_EQ(Device().LiveTransfers(), 0);
}

// The error code tells how far the read got: a failed start or wait gives CError_ReadFailed, but a
// failed count afterwards gives CError_ClearComFailed, when the bytes are already in the buffer.
INSTANTIATE_TEST_SUITE_P(
    Reading, ReadFailures,
    ::testing::Values(FailureCase{"StartFails", "StartRead", 5, CError_ReadFailed},
                      FailureCase{"WaitFails", "WaitTransfer", 6, CError_ReadFailed},
                      FailureCase{"CountAfterTheReadFails", "ClearError", 7,
                                  CError_ClearComFailed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadingTest, TheBytesOfAReadWhoseCountFailsAreInTheBuffer) {
  Device().Inject("abc");
  driver.FailNext("ClearError", 7);
  // Zeroed so that the three bytes read are followed by a terminator for the string built below.
  char buffer[8] = {};
  EXPECT_THROW(port->Read(buffer, 8), EComPort);
  EXPECT_EQ(std::string(buffer), "abc");
}

// The component refuses before reaching the driver: the OS code is that of a bad handle, yet the
// log stays empty.
TEST_F(PortTest, ReadingAClosedComponentFails) {
  char buffer[4];
  try {
    port->Read(buffer, 4);
    FAIL() << "no error";
  } catch (const EComPort& e) {
    EXPECT_EQ(e.ErrorCode(), CError_ReadFailed);
    EXPECT_EQ(e.WinErrorCode(), sim::kBadHandle);
    EXPECT_STREQ(e.what(), "ReadFile function failed (win error code: 9)");
  }
  try {
    port->BytesWaiting();
    FAIL() << "no error";
  } catch (const EComPort& e) {
    EXPECT_EQ(e.ErrorCode(), CError_ClearComFailed);
    EXPECT_STREQ(e.what(), "ClearCommError function failed (win error code: 9)");
  }
  EXPECT_TRUE(driver.Log().empty());
}

TEST_F(ReadingTest, TransferOperationsWithoutARecordAreRefused) {
  char buffer[4];
  for (int which = 0; which < 2; ++which) {
    try {
      if (which == 0) {
        port->StartRead(buffer, 4, nullptr);
      } else {
        port->WaitForPendingIO(nullptr);
      }
      FAIL() << "no error";
    } catch (const EComPort& e) {
      EXPECT_EQ(e.ErrorCode(), CError_InvalidAsync);
      // -1 means that no OS error is behind it, and the message then carries no code.
      EXPECT_EQ(e.WinErrorCode(), -1);
      EXPECT_STREQ(e.what(), "Invalid Async parameter");
    }
  }
  EXPECT_TRUE(driver.Log().empty());
}

TEST_F(ReadingTest, ARecordCanBeDrivenByHand) {
  Device().Inject("hello");
  std::unique_ptr<TPendingIO> record = port->CreatePendingIO();
  ASSERT_NE(record, nullptr);
  // A new record starts as a write without data; StartRead is what turns it into a read.
  EXPECT_EQ(record->Kind, kPendingWrite);
  EXPECT_EQ(record->DataSize, 0);
  EXPECT_EQ(record->DataCopy, nullptr);
  char buffer[8];
  EXPECT_EQ(port->StartRead(buffer, 3, record.get()), 3);
  EXPECT_EQ(record->Kind, kPendingRead);
  EXPECT_EQ(port->WaitForPendingIO(record.get()), 3);
  // Takes the owning pointer by reference and empties it, so the record cannot be used or released
  // a second time through it.
  port->ReleasePendingIO(record);
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(Device().LiveTransfers(), 0);
}

// A read left pending on the event thread (smNone, timeouts that wait) is
// aborted by Close and raises code 3 there.
TEST_F(PortTest, APendingReadIsAbortedByClose) {
  // With smNone the handler runs on the event thread, so the Read below blocks that thread and
  // leaves this one free to close.
  port->SetSyncMethod(smNone);
  port->Timeouts().SetReadInterval(0);
  // Written on the event thread and read here, hence atomic.
  std::atomic<int32_t> code{0};
  std::atomic<int32_t> osCode{0};
  port->SetOnRxChar([this, &code, &osCode](TObject*, int32_t) {
    char buffer[64];
    try {
      port->Read(buffer, 64);  // more than will ever come
    } catch (const EComPort& e) {
      code = e.ErrorCode();
      osCode = e.WinErrorCode();
      // Passed on as an unhandled error of the handler; Close has to complete in spite of it.
      throw;
    }
  });
  port->Open();
  auto device = driver.DeviceOf("COM1");
  device->Inject("x");
  // Close has to meet a read that is already waiting; closing earlier could end the thread before
  // the handler starts.
  ASSERT_TRUE(WaitUntil([&] { return device->PendingReads() == 1; }));
  port->Close();
  EXPECT_EQ(code.load(), CError_ReadFailed);
  EXPECT_EQ(osCode.load(), sim::kAborted);
  EXPECT_FALSE(port->Connected());
  EXPECT_EQ(device->LiveTransfers(), 0);
}

}  // namespace
}  // namespace cport
