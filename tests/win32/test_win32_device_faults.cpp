// The Win32 device against drivers that Wine does not imitate, through a
// double of the calls it makes on its handle: one that rejects a wait while
// the port is still there, one that completes every wait with no event, one
// that never completes a cancelled request, Wine's wait that ends before its
// start has returned and is left "pending" for good, and waits and reads
// whose results come after their events.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/comm_calls.h"
#include "platform/win32/win32_device.h"
#include "platform/win32/windows_api.h"

namespace {

using namespace cport;
using platform_win32::CommCalls;
using platform_win32::Win32Device;

constexpr auto kHangGuard = std::chrono::seconds(60);

// A driver whose waits and reads do as the test says. Its handle is an
// event of the test's, which nothing but the double ever sees.
class DriverDouble : public CommCalls {
 public:
  // EndedStillPending: the events written and the event signalled, while
  // the result stays ERROR_IO_INCOMPLETE (Wine under load, the start writing
  // "pending" over the result of a wait that has already ended).
  // SignalBeforeResult: the event signalled, the events and the result only
  // some calls later.
  enum class Wait {
    Pending,
    FailAtOnce,
    CompleteEmpty,
    CompleteRxChar,
    EndedStillPending,
    SignalBeforeResult
  };
  Wait wait = Wait::Pending;
  DWORD waitError = 0;  // with FailAtOnce
  DWORD silence = 0;    // GetCommModemStatus fails with it: the device is gone
  std::atomic<int> waits{0};
  // With SignalBeforeResult: how many results are asked for before it is there.
  std::atomic<int> lateResults{0};
  DWORD* waitMask = nullptr;
  // A read whose event is signalled at once and whose result (this many
  // bytes) comes only after `lateReadResults` asks, without a new signal.
  bool readSignalsBeforeResult = false;
  std::atomic<int> lateReadResults{0};
  DWORD readResult = 0;
  OVERLAPPED* readOverlapped = nullptr;

  BOOL SetCommMask(HANDLE, DWORD) override { return TRUE; }
  BOOL WaitCommEvent(HANDLE, DWORD* mask, OVERLAPPED* overlapped) override {
    ++waits;
    switch (wait) {
      case Wait::Pending:
        ::SetLastError(ERROR_IO_PENDING);
        return FALSE;
      case Wait::FailAtOnce:
        ::SetLastError(waitError);
        return FALSE;
      case Wait::EndedStillPending:
        *mask = EV_RXCHAR;
        ::SetEvent(overlapped->hEvent);
        ::SetLastError(ERROR_IO_PENDING);
        return FALSE;
      case Wait::SignalBeforeResult:
        waitMask = mask;
        ::SetEvent(overlapped->hEvent);
        ::SetLastError(ERROR_IO_PENDING);
        return FALSE;
      case Wait::CompleteEmpty:
      case Wait::CompleteRxChar:
        *mask = wait == Wait::CompleteEmpty ? 0 : EV_RXCHAR;
        ::SetEvent(overlapped->hEvent);
        return TRUE;
    }
    return FALSE;
  }
  BOOL GetOverlappedResult(HANDLE, OVERLAPPED* overlapped, DWORD* transferred, BOOL) override {
    *transferred = 0;
    if (overlapped == readOverlapped) {
      if (--lateReadResults >= 0) {
        ::SetLastError(ERROR_IO_INCOMPLETE);
        return FALSE;
      }
      *transferred = readResult;
      return TRUE;
    }
    if (wait == Wait::SignalBeforeResult) {
      if (--lateResults >= 0) {
        ::SetLastError(ERROR_IO_INCOMPLETE);
        return FALSE;
      }
      *waitMask = EV_RXCHAR;
      return TRUE;
    }
    if (wait != Wait::EndedStillPending &&
        ::WaitForSingleObject(overlapped->hEvent, 0) == WAIT_OBJECT_0)
      return TRUE;
    ::SetLastError(ERROR_IO_INCOMPLETE);
    return FALSE;
  }
  BOOL GetCommModemStatus(HANDLE, DWORD* status) override {
    *status = 0;
    if (silence == 0) return TRUE;
    ::SetLastError(silence);
    return FALSE;
  }
  BOOL ReadFile(HANDLE, void*, DWORD, DWORD* read, OVERLAPPED* overlapped) override {
    *read = 0;
    if (readSignalsBeforeResult) {
      readOverlapped = overlapped;
      ::SetEvent(overlapped->hEvent);
    }
    ::SetLastError(ERROR_IO_PENDING);
    return FALSE;
  }
  // A cancel that the driver never completes.
  BOOL CancelIoEx(HANDLE, OVERLAPPED*) override { return TRUE; }
  BOOL CloseHandle(HANDLE) override { return TRUE; }
};

class Win32DeviceFaults : public ::testing::Test {
 protected:
  void TearDown() override { ::CloseHandle(handle_); }
  std::shared_ptr<Win32Device> Make() {
    return std::make_shared<Win32Device>(
        handle_, "COM9", [this](const std::string& port) { lost_.push_back(port); }, double_);
  }
  WaitOutcome Wait(Device& device, StopSignal& stop) {
    return device.WaitEvent(stop, mask_, error_);
  }

  HANDLE handle_ = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DriverDouble double_;
  std::vector<std::string> lost_;
  uint32_t mask_ = 0;
  OsError error_ = 0;
};

// A driver that rejects the wait (some virtual and Bluetooth ports reject
// parts of the mask) fails it with its own error; only a device that no
// longer answers is reported unplugged. Either way the later waits fail at
// once, with no new WaitCommEvent.
TEST_F(Win32DeviceFaults, ARejectedWaitIsReportedLostOnlyWhenTheDeviceIsGone) {
  const struct {
    DWORD waitError;
    DWORD silence;
    bool lost;
  } cases[] = {
      {ERROR_INVALID_PARAMETER, 0, false},
      {ERROR_NOT_SUPPORTED, 0, false},
      {ERROR_BAD_COMMAND, ERROR_BAD_COMMAND, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.waitError);
    lost_.clear();
    double_.waits = 0;
    double_.wait = DriverDouble::Wait::FailAtOnce;
    double_.waitError = c.waitError;
    double_.silence = c.silence;
    auto device = Make();
    auto stop = device->CreateStopSignal();
    EXPECT_EQ(Wait(*device, *stop), WaitOutcome::Failed);
    EXPECT_EQ(error_, static_cast<OsError>(c.waitError));
    EXPECT_EQ(lost_, c.lost ? std::vector<std::string>{"COM9"} : std::vector<std::string>{});
    EXPECT_EQ(Wait(*device, *stop), WaitOutcome::Failed);
    EXPECT_EQ(error_, static_cast<OsError>(c.waitError));
    EXPECT_EQ(double_.waits, 1);
    EXPECT_EQ(lost_.size(), c.lost ? 1u : 0u);
  }
}

// A wait that completes with no event is no batch. Once that repeats, the
// next wait first pauses on the stop signal (set here beforehand, so the
// pause ends at once): a driver that keeps doing it never spins the thread.
// An event in between starts the count anew; a device gone is lost.
TEST_F(Win32DeviceFaults, WaitsCompletedWithNoEventAreNoBatchAndNeverSpin) {
  auto device = Make();
  auto stop = device->CreateStopSignal();
  double_.wait = DriverDouble::Wait::CompleteEmpty;
  EXPECT_EQ(Wait(*device, *stop), WaitOutcome::Dropped);
  double_.wait = DriverDouble::Wait::CompleteRxChar;
  EXPECT_EQ(Wait(*device, *stop), WaitOutcome::Events);
  EXPECT_EQ(mask_, static_cast<uint32_t>(EV_RXCHAR));
  double_.wait = DriverDouble::Wait::CompleteEmpty;
  EXPECT_EQ(Wait(*device, *stop), WaitOutcome::Dropped);
  EXPECT_EQ(Wait(*device, *stop), WaitOutcome::Dropped);
  EXPECT_EQ(double_.waits, 4);
  stop->Set();
  EXPECT_EQ(Wait(*device, *stop), WaitOutcome::Stopped);
  EXPECT_EQ(double_.waits, 4) << "the pause came before a new wait";
  EXPECT_TRUE(lost_.empty());

  auto gone = Make();
  auto goneStop = gone->CreateStopSignal();
  double_.silence = ERROR_BAD_COMMAND;
  EXPECT_EQ(Wait(*gone, *goneStop), WaitOutcome::Failed);
  EXPECT_EQ(error_, static_cast<OsError>(ERROR_BAD_COMMAND));
  EXPECT_EQ(lost_, std::vector<std::string>{"COM9"});
}

// The events are there, so the wait has ended, whatever its status says: a
// batch, and the next wait is a new one (waiting again for this one's event,
// which has come and gone, would wait for ever).
TEST_F(Win32DeviceFaults, AWaitWhoseEventsAreWrittenHasEndedThoughItsStatusSaysPending) {
  auto device = Make();
  auto stop = device->CreateStopSignal();
  double_.wait = DriverDouble::Wait::EndedStillPending;
  // Not so, the next call would wait for ever.
  ASSERT_EQ(Wait(*device, *stop), WaitOutcome::Events);
  EXPECT_EQ(mask_, static_cast<uint32_t>(EV_RXCHAR));
  EXPECT_EQ(Wait(*device, *stop), WaitOutcome::Events);
  EXPECT_EQ(double_.waits, 2);
  EXPECT_TRUE(lost_.empty());
}

// A wait whose event comes before its result, with no events written yet:
// the event is reset while the result is not there, and the result comes
// later without a new signal. The next wait still takes it, instead of
// blocking on the event for good.
TEST_F(Win32DeviceFaults, AResultThatComesAfterItsEventIsStillTaken) {
  auto device = Make();
  auto stop = device->CreateStopSignal();
  double_.wait = DriverDouble::Wait::SignalBeforeResult;
  double_.lateResults = 2;
  EXPECT_EQ(Wait(*device, *stop), WaitOutcome::Dropped);
  auto next = std::async(std::launch::async, [&] { return Wait(*device, *stop); });
  // The hang guard only: a wait that blocks for good is released and fails.
  if (next.wait_for(kHangGuard) != std::future_status::ready) stop->Set();
  EXPECT_EQ(next.get(), WaitOutcome::Events);
  EXPECT_EQ(mask_, static_cast<uint32_t>(EV_RXCHAR));
  EXPECT_EQ(double_.waits, 1) << "the wait the system holds is not started anew";
}

// A read whose event comes before its result: the event is reset while the
// result is not there, and the result comes later without a new signal. The
// wait for the read still takes it instead of blocking on the event for good.
TEST_F(Win32DeviceFaults, AReadWhoseResultComesAfterItsEventIsStillTaken) {
  auto device = Make();
  double_.readSignalsBeforeResult = true;
  double_.lateReadResults = 2;  // one look (two asks) finds nothing
  double_.readResult = 5;
  auto transfer = device->CreateTransfer();
  char buffer[16];
  uint32_t immediate = 0;
  ASSERT_EQ(device->StartRead(*transfer, buffer, sizeof buffer, immediate), 0);
  EXPECT_EQ(immediate, 0u);

  struct Result {
    OsError error = -1;
    uint32_t transferred = 0;
  };
  auto done = std::make_shared<std::promise<Result>>();
  std::future<Result> finished = done->get_future();
  // Detached: under the fault it would never return.
  std::thread([done, device, transfer = std::move(transfer)] {
    Result r;
    r.error = device->WaitTransfer(*transfer, r.transferred);
    done->set_value(r);
  }).detach();
  ASSERT_EQ(finished.wait_for(kHangGuard), std::future_status::ready)
      << "the read's wait blocked on an event that had come and gone";
  const Result r = finished.get();
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.transferred, 5u);
}

// A driver that never completes a cancelled wait or read: destroying the
// read and the device still returns (Stop and an unplugging must not freeze
// the window); what the system may still write into is left to it.
TEST_F(Win32DeviceFaults, ARequestTheDriverNeverCompletesDoesNotHoldUpTheDestructors) {
  auto device = Make();
  auto stop = device->CreateStopSignal();
  double_.wait = DriverDouble::Wait::Pending;
  stop->Set();
  ASSERT_EQ(Wait(*device, *stop), WaitOutcome::Stopped);  // the wait stays with the driver
  auto transfer = device->CreateTransfer();
  char buffer[16];
  uint32_t immediate = 0;
  ASSERT_EQ(device->StartRead(*transfer, buffer, sizeof buffer, immediate), 0);

  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  // Detached: under the fault it would never return.
  std::thread([done, device = std::move(device), transfer = std::move(transfer)]() mutable {
    transfer.reset();
    device->Close();
    device.reset();
    done->set_value();
  }).detach();
  EXPECT_EQ(finished.wait_for(kHangGuard), std::future_status::ready);
}

}  // namespace
