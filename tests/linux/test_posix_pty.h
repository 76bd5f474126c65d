// What the Linux driver tests share: a pseudo-terminal pair reachable by a
// port name in a private device folder, the settings the application opens
// with, and a device opened on the pair as the component opens it, with a
// read of what it holds.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "cport/device.h"
#include "platform/linux/posix_device_driver.h"
#include "tests/support/pty_port.h"

namespace platform_linux::testing {

using test_support::PtyPort;

// Waits (up to 10 s) until `done` holds.
template <class Done>
bool WaitUntil(Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Waits (up to 10 s) until the device's input queue holds `count` bytes.
inline bool WaitQueued(cport::Device& device, uint32_t count) {
  return WaitUntil([&] {
    uint32_t errors = 0, queued = 0;
    return device.ClearError(errors, queued) == 0 && queued >= count;
  });
}

// The settings the application opens with: 8N1, no flow control, DTR and RTS
// off, binary.
inline cport::LineSettings AppLine(uint32_t rate = 9600) {
  cport::LineSettings line;
  line.BaudRate = rate;
  line.Flags = cport::kDcbBinary;
  line.XonLim = line.XoffLim = 256;
  line.ByteSize = 8;
  line.XonChar = 0x11;
  line.XoffChar = 0x13;
  return line;
}

inline cport::TimeoutSettings AtOnceTimeouts() {
  cport::TimeoutSettings t;
  t.ReadIntervalTimeout = 0xFFFFFFFFu;
  return t;
}

// A pair plus an opened device, configured as the component configures it.
class OpenPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.Ok()) << "needs a pseudo-terminal (openpty)";
    ASSERT_EQ(driver_.Open(pty_.Name(), device_), 0);
    ASSERT_EQ(device_->SetupQueues(4096, 2048), 0);
    ASSERT_EQ(device_->SetLineSettings(AppLine()), 0);
    ASSERT_EQ(device_->SetTimeouts(AtOnceTimeouts()), 0);
  }
  void TearDown() override {
    if (device_) device_->Close();
  }

  // One read of at most `count` of the bytes queued (the timeouts return at
  // once).
  std::string ReadQueued(uint32_t count = 8192) {
    std::string out(count, '\0');
    auto transfer = device_->CreateTransfer();
    uint32_t immediate = 0, got = 0;
    EXPECT_EQ(device_->StartRead(*transfer, out.data(), count, immediate), 0);
    EXPECT_EQ(device_->WaitTransfer(*transfer, got), 0);
    out.resize(got);
    return out;
  }

  PtyPort pty_;
  PosixDeviceDriver driver_{pty_.Folder()};
  std::shared_ptr<cport::Device> device_;
};

}  // namespace platform_linux::testing
