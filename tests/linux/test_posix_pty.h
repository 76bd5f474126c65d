// A pseudo-terminal pair for the Linux driver tests, reachable by a port name
// in a private device folder (a link to the slave, as a virtual port is).
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "cport/device.h"
#include "platform/linux/posix_device_driver.h"

namespace platform_linux::testing {

class PtyPort {
 public:
  PtyPort() {
    char dir[] = "/tmp/tessrin-posix-XXXXXX";
    if (mkdtemp(dir) == nullptr) return;
    dir_ = dir;
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    slavePath_ = ttyname(slave_);
    std::filesystem::create_symlink(slavePath_, dir_ + "/" + name_);
  }
  ~PtyPort() {
    CloseMaster();
    if (slave_ >= 0) close(slave_);
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;

  bool ok() const { return master_ >= 0 && !slavePath_.empty(); }
  const std::string& dir() const { return dir_; }
  const std::string& name() const { return name_; }
  const std::string& slavePath() const { return slavePath_; }
  std::string path() const { return dir_ + "/" + name_; }
  int master() const { return master_; }
  // The pair's own slave descriptor, kept open as a relay keeps it.
  int slave() const { return slave_; }

  void Send(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Waits (up to 10 s) until the kernel's input queue of the slave holds
  // `count` bytes; for before a device is open (an open device drains it).
  bool WaitQueued(int count) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      int queued = 0;
      if (ioctl(slave_, TIOCINQ, &queued) == 0 && queued >= count) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

 private:
  std::string dir_;
  std::string name_ = "ttyV0";
  std::string slavePath_;
  int master_ = -1;
  int slave_ = -1;
};

// Waits (up to 10 s) until the device's input queue holds `count` bytes.
inline bool WaitQueued(cport::Device& device, uint32_t count) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    uint32_t errors = 0, queued = 0;
    if (device.ClearError(errors, queued) == 0 && queued >= count) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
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
    ASSERT_TRUE(pty_.ok()) << "needs a pseudo-terminal (openpty)";
    ASSERT_EQ(driver_.Open(pty_.name(), device_), 0);
    ASSERT_EQ(device_->SetupQueues(4096, 2048), 0);
    ASSERT_EQ(device_->SetLineSettings(AppLine()), 0);
    ASSERT_EQ(device_->SetTimeouts(AtOnceTimeouts()), 0);
  }
  void TearDown() override {
    if (device_) device_->Close();
  }

  PtyPort pty_;
  PosixDeviceDriver driver_{pty_.dir()};
  std::shared_ptr<cport::Device> device_;
};

}  // namespace platform_linux::testing
