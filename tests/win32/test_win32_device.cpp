// The Win32 serial driver on real Win32 calls: COM5 under Wine, mapped to one
// end of a socat pseudo-terminal pair whose other end is COM6.
//
// Wine is not Windows, and where it differs a case says so: a second open of
// a port succeeds there; PurgeComm's abort flags wake no pending read (the
// driver cancels its reads itself); SetCommMask(0) ends a pending wait with
// ERROR_OPERATION_ABORTED instead of success; a pseudo-terminal has no modem
// lines, so the shim reports the device's ones off.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cport/device.h"
#include "platform/win32/win32_device_driver.h"
#include "platform/win32/windows_api.h"
#include "support/pty_port_pair.h"

namespace {

using namespace cport;
using win32test::kPeer;
using win32test::kPort;

constexpr auto kHangGuard = std::chrono::seconds(60);

LineSettings Line115200() {
  LineSettings line;
  line.BaudRate = 115200;
  line.Flags = kDcbBinary | (kDtrControlEnable << kDcbDtrControlShift) |
               (kRtsControlEnable << kDcbRtsControlShift);
  line.ByteSize = 8;
  line.XonLim = 2048;
  line.XoffLim = 512;
  line.XonChar = 0x11;
  line.XoffChar = 0x13;
  return line;
}

class Win32DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!pair_.Start(why)) GTEST_SKIP() << why;
    driver_.SetLostListener([this](const std::string& port) {
      lost_.push_back(port);
      ++lostCount_;
    });
    ASSERT_EQ(driver_.Open(kPort, device_), 0);
    ASSERT_EQ(device_->SetupQueues(4096, 2048), 0);
    ASSERT_EQ(device_->SetLineSettings(Line115200()), 0);
    // The component's defaults: a read takes what is queued and returns.
    ASSERT_EQ(device_->SetTimeouts({0xFFFFFFFF, 0, 0, 0, 0}), 0);
    ASSERT_EQ(device_->SetEventMask(kEvRxChar), 0);
    peer_ = ::CreateFileA("\\\\.\\COM6", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                          nullptr);
    ASSERT_NE(peer_, INVALID_HANDLE_VALUE) << ::GetLastError();
  }
  void TearDown() override {
    if (device_) device_->Close();
    if (peer_ != INVALID_HANDLE_VALUE) ::CloseHandle(peer_);
  }

  void Send(const std::string& bytes) {
    DWORD n = 0;
    ASSERT_TRUE(::WriteFile(peer_, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr));
    ASSERT_EQ(n, bytes.size());
  }

  // One read of what the queue holds, as the component's Read does it.
  std::string ReadQueued() {
    uint32_t errors = 0, queued = 0;
    EXPECT_EQ(device_->ClearError(errors, queued), 0);
    std::string buffer(std::min<uint32_t>(queued, 65536), '\0');
    std::unique_ptr<Transfer> transfer = device_->CreateTransfer();
    uint32_t immediate = 0, transferred = 0;
    EXPECT_EQ(device_->StartRead(*transfer, buffer.data(), static_cast<uint32_t>(buffer.size()),
                                 immediate),
              0);
    EXPECT_EQ(device_->WaitTransfer(*transfer, transferred), 0);
    buffer.resize(transferred);
    return buffer;
  }

  win32test::PtyPortPair pair_;
  platform_win32::Win32DeviceDriver driver_;
  std::shared_ptr<Device> device_;
  HANDLE peer_ = INVALID_HANDLE_VALUE;
  std::vector<std::string> lost_;  // written by the waiting thread, read after it ended
  std::atomic<int> lostCount_{0};
};

// Stops the wait after the hang guard, so a lost event fails instead of
// hanging.
class Watchdog {
 public:
  explicit Watchdog(StopSignal& stop)
      : thread_([this, &stop] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_.wait_for(lock, kHangGuard, [this] { return finished_; })) stop.Set();
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

TEST(Win32DeviceDriver, NamesThatAreNoPortFailAsAMissingPortDoes) {
  platform_win32::Win32DeviceDriver driver;
  for (const char* name : {"", ".", "..", "COM5\\..\\COM6", "COM5/x", "C:", "COM9"}) {
    SCOPED_TRACE(name);
    std::shared_ptr<Device> device;
    EXPECT_EQ(driver.Open(name, device), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(device, nullptr);
  }
  EXPECT_EQ(driver.InvalidHandleError(), ERROR_INVALID_HANDLE);
}

TEST_F(Win32DeviceTest, RandomBytesArriveByteIdentical) {
  std::string sent(1 << 20, '\0');
  std::mt19937 random(5);
  for (char& c : sent) c = static_cast<char>(random());
  std::thread writer([&] {
    for (size_t at = 0; at < sent.size(); at += 65536) Send(sent.substr(at, 65536));
  });

  std::unique_ptr<StopSignal> stop = device_->CreateStopSignal();
  Watchdog watchdog(*stop);
  std::string received;
  int batches = 0;
  while (received.size() < sent.size()) {
    uint32_t mask = 0;
    OsError error = 0;
    const WaitOutcome outcome = device_->WaitEvent(*stop, mask, error);
    ASSERT_NE(outcome, WaitOutcome::Stopped) << "no event for " << kHangGuard.count() << " s";
    ASSERT_NE(outcome, WaitOutcome::Failed) << error;
    if (outcome == WaitOutcome::Dropped) continue;  // seen under Wine once in many thousand waits
    EXPECT_EQ(mask & ~kEvRxChar, 0u);
    ++batches;
    received += ReadQueued();
    // What one read leaves is reported by the next arrival, or taken now.
    while (received.size() < sent.size()) {
      uint32_t errors = 0, queued = 0;
      ASSERT_EQ(device_->ClearError(errors, queued), 0);
      EXPECT_EQ(errors, 0u);
      if (queued == 0) break;
      received += ReadQueued();
    }
  }
  writer.join();
  EXPECT_GT(batches, 0);
  ASSERT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent) << "the bytes differ";
  EXPECT_TRUE(lost_.empty());
}

TEST_F(Win32DeviceTest, ModemStatusOfAPseudoTerminalIsEveryLineOff) {
  uint32_t status = 0xFFFF;
  ASSERT_EQ(device_->GetModemStatus(status), 0);
  EXPECT_EQ(status & (kMsCtsOn | kMsDsrOn | kMsRingOn | kMsRlsdOn), 0u);
}

TEST_F(Win32DeviceTest, StopWinsOverAPendingWait) {
  std::unique_ptr<StopSignal> stop = device_->CreateStopSignal();
  stop->Set();
  uint32_t mask = 0;
  OsError error = 0;
  EXPECT_EQ(device_->WaitEvent(*stop, mask, error), WaitOutcome::Stopped);
  // The wait still held by the system ends with the mask, as the event
  // thread clears it on its way out.
  EXPECT_EQ(device_->SetEventMask(0), 0);
}

TEST_F(Win32DeviceTest, CloseUnderAPendingWaitWakesItAndEveryLaterCallFails) {
  std::unique_ptr<StopSignal> stop = device_->CreateStopSignal();
  Watchdog watchdog(*stop);
  auto waiting = std::async(std::launch::async, [&] {
    uint32_t mask = 0;
    OsError error = 0;
    return device_->WaitEvent(*stop, mask, error);
  });
  // The wait is pending once nothing completes it; the close must end it
  // whenever it comes.
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  device_->Close();
  EXPECT_EQ(waiting.get(), WaitOutcome::Failed);

  uint32_t mask = 0, errors = 0, queued = 0, status = 0;
  OsError error = 0;
  EXPECT_EQ(device_->WaitEvent(*stop, mask, error), WaitOutcome::Failed);
  EXPECT_EQ(error, ERROR_INVALID_HANDLE);
  EXPECT_EQ(device_->ClearError(errors, queued), ERROR_INVALID_HANDLE);
  EXPECT_EQ(device_->GetModemStatus(status), ERROR_INVALID_HANDLE);
  EXPECT_EQ(device_->SetEventMask(kEvRxChar), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(lost_.empty()) << "a close is no loss of the device";
}

// Waits for and reads bytes until `count` have come.
std::string ReceiveAtLeast(Device& device, size_t count,
                           const std::function<std::string()>& readQueued) {
  std::unique_ptr<StopSignal> stop = device.CreateStopSignal();
  Watchdog watchdog(*stop);
  std::string received;
  while (received.size() < count) {
    uint32_t mask = 0;
    OsError error = 0;
    const WaitOutcome outcome = device.WaitEvent(*stop, mask, error);
    if (outcome == WaitOutcome::Stopped || outcome == WaitOutcome::Failed) break;
    if (outcome == WaitOutcome::Events) received += readQueued();
  }
  return received;
}

// A read that waits for more than is queued is pending until the purge or
// the close ends it; the transfer can go at once afterwards.
class PendingReadTest : public Win32DeviceTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PendingReadTest, EndsWithAnError) {
  const bool byClose = GetParam();
  ASSERT_EQ(device_->SetTimeouts({0, 0, 0, 0, 0}), 0);  // wait for every byte asked for
  std::string buffer(100, '\0');
  std::unique_ptr<Transfer> transfer = device_->CreateTransfer();
  uint32_t immediate = 0;
  ASSERT_EQ(device_->StartRead(*transfer, buffer.data(), 100, immediate), 0);
  auto reading = std::async(std::launch::async, [&] {
    uint32_t transferred = 0;
    const OsError e = device_->WaitTransfer(*transfer, transferred);
    return std::make_pair(e, transferred);
  });
  EXPECT_EQ(reading.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  if (byClose) {
    device_->Close();
  } else {
    ASSERT_EQ(device_->Purge(kPurgeRxAbort | kPurgeRxClear), 0);
  }
  ASSERT_EQ(reading.wait_for(kHangGuard), std::future_status::ready);
  const auto [e, transferred] = reading.get();
  EXPECT_NE(e, 0);
  EXPECT_EQ(transferred, 0u);
  transfer.reset();
  if (!byClose) {
    // The port reads on as before.
    ASSERT_EQ(device_->SetTimeouts({0xFFFFFFFF, 0, 0, 0, 0}), 0);
    Send("after");
    EXPECT_EQ(ReceiveAtLeast(*device_, 5, [this] { return ReadQueued(); }), "after");
  }
}

INSTANTIATE_TEST_SUITE_P(PurgeOrClose, PendingReadTest, ::testing::Values(false, true),
                         [](const auto& info) {
                           return std::string(info.param ? "Close" : "Purge");
                         });

// The transfer goes while its read is still pending: the read is ended and
// waited for first, so nothing writes into freed memory, and it takes none
// of the bytes that come later.
TEST_F(Win32DeviceTest, ATransferReleasedWhileItsReadIsPendingEndsItFirst) {
  ASSERT_EQ(device_->SetTimeouts({0, 0, 0, 0, 0}), 0);
  {
    auto buffer = std::make_unique<char[]>(100);
    std::unique_ptr<Transfer> transfer = device_->CreateTransfer();
    uint32_t immediate = 0;
    ASSERT_EQ(device_->StartRead(*transfer, buffer.get(), 100, immediate), 0);
    transfer.reset();
  }
  Send("late bytes");
  EXPECT_EQ(ReceiveAtLeast(*device_, 10, [this] { return ReadQueued(); }), "late bytes");
}

TEST_F(Win32DeviceTest, UnpluggingEndsTheWaitReportsTheLossOnceAndNeverSpins) {
  std::unique_ptr<StopSignal> stop = device_->CreateStopSignal();
  Watchdog watchdog(*stop);
  auto waiting = std::async(std::launch::async, [&] {
    uint32_t mask = 0;
    OsError error = 0;
    WaitOutcome outcome;
    int dropped = 0;
    // Dropped waits may come first; a vanished device must end the loop.
    while ((outcome = device_->WaitEvent(*stop, mask, error)) == WaitOutcome::Dropped) ++dropped;
    return std::make_pair(outcome, dropped);
  });
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  pair_.Unplug();
  const auto [outcome, dropped] = waiting.get();
  EXPECT_EQ(outcome, WaitOutcome::Failed);
  EXPECT_LE(dropped, 1);
  EXPECT_EQ(lost_, std::vector<std::string>{kPort});

  // Every later wait fails at once, and the loss is not reported again.
  uint32_t mask = 0;
  OsError error = 0;
  EXPECT_EQ(device_->WaitEvent(*stop, mask, error), WaitOutcome::Failed);
  EXPECT_NE(error, 0);
  EXPECT_EQ(lostCount_.load(), 1);
}

}  // namespace
