// Opening, exclusive use, closing and line settings on real pseudo-terminals.
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/linux/termios2_rate.h"
#include "test_posix_pty.h"
#include "tests/support/emulator_gaps.h"

namespace platform_linux {

// The component's names as the platform's own code sees them.
using namespace cport;
namespace {

using testing::AppLine;
using testing::AtOnceTimeouts;
using testing::OpenPty;
using testing::PtyPort;

// Each refused name must give its error and also leave the device pointer null, so a caller can't
// pick up a half-opened port.
TEST(PosixOpen, NamesThatAreNoPortFail) {
  PtyPort pty;
  ASSERT_TRUE(pty.Ok()) << "needs a pseudo-terminal (openpty)";
  PosixDeviceDriver driver(pty.Folder());
  // A name must stay inside the device folder; a link from outside is
  // reachable only by its own name.
  std::filesystem::create_directory(pty.Folder() + "/sub");
  // The link leads to the real terminal, so ENOENT for "sub/inner" comes from refusing the name
  // and not from a missing target.
  std::filesystem::create_symlink(pty.SlavePath(), pty.Folder() + "/sub/inner");
  // The last two names would reach the real port if taken loosely: the "../" path leads back into
  // the same folder, and the name with an embedded NUL shrinks to the valid name once it is passed
  // on as a C string. The check therefore has to look at the whole std::string.
  const std::pair<std::string, OsError> cases[] = {
      {"ttyMissing", ENOENT},
      {"", ENOENT},
      {".", ENOENT},
      {"..", ENOENT},
      {"sub/inner", ENOENT},
      {"../" + std::filesystem::path(pty.Folder()).filename().string() + "/" + pty.Name(), ENOENT},
      {std::string(pty.Name()) + std::string(1, '\0') + "x", ENOENT},
  };
  for (const auto& [name, expected] : cases) {
    std::shared_ptr<Device> device;
    EXPECT_EQ(driver.Open(name, device), expected) << name;
    EXPECT_EQ(device, nullptr) << name;
  }
}

TEST(PosixOpen, AFileThatIsNoTtyIsRefused) {
  PtyPort pty;
  ASSERT_TRUE(pty.Ok()) << "needs a pseudo-terminal (openpty)";
  // The temporary stream is destroyed at the end of this statement, so the file is written and
  // closed before the driver tries it.
  std::ofstream(pty.Folder() + "/plain") << "x";
  PosixDeviceDriver driver(pty.Folder());
  std::shared_ptr<Device> device;
  EXPECT_EQ(driver.Open("plain", device), ENOTTY);
}

TEST(PosixOpen, ExclusiveUntilClosed) {
  PtyPort pty;
  ASSERT_TRUE(pty.Ok()) << "needs a pseudo-terminal (openpty)";
  if (const auto gap = test_support::LacksExclusiveQuery(pty.Slave())) GTEST_SKIP() << *gap;
  PosixDeviceDriver driver(pty.Folder());
  std::shared_ptr<Device> first, second;
  ASSERT_EQ(driver.Open(pty.Name(), first), 0);
  EXPECT_EQ(driver.Open(pty.Name(), second), EBUSY);
  // Through another name of the same device, too.
  std::filesystem::create_symlink(pty.SlavePath(), pty.Folder() + "/alias");
  EXPECT_EQ(driver.Open("alias", second), EBUSY);
  // The exclusive flag belongs to the terminal and not to one descriptor, so the test's own slave
  // descriptor can see what the driver set through its own.
  int excl = 0;
  ASSERT_EQ(ioctl(pty.Slave(), TIOCGEXCL, &excl), 0);
  EXPECT_EQ(excl, 1);

  first->Close();
  // The test's slave descriptor keeps the terminal open across Close, so no last close resets the
  // flag; it reads 0 only if Close cleared it.
  ASSERT_EQ(ioctl(pty.Slave(), TIOCGEXCL, &excl), 0);
  EXPECT_EQ(excl, 0) << "TIOCEXCL outlives the descriptor unless cleared";
  ASSERT_EQ(driver.Open(pty.Name(), second), 0);
  second->Close();
}

TEST(PosixOpen, APortLockedByAnotherProcessIsBusy) {
  PtyPort pty;
  ASSERT_TRUE(pty.Ok()) << "needs a pseudo-terminal (openpty)";
  // Two pipes set the order: the child reports on "ready" once it has tried the lock, then holds
  // it until a byte arrives on "release".
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    const char ok = (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) ? 1 : 0;
    (void)!write(ready[1], &ok, 1);
    char c;
    (void)!read(release[0], &c, 1);
    // _exit skips the destructors and exit handlers copied by fork, so the child neither cleans up
    // the parent's pseudo-terminal nor carries on as a second test run.
    _exit(0);
  }
  char ok = 0;
  // Blocks until the child has tried the lock; without this the Open below could run first and
  // succeed.
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 1);
  PosixDeviceDriver driver(pty.Folder());
  std::shared_ptr<Device> device;
  EXPECT_EQ(driver.Open(pty.Name(), device), EBUSY);

  const char go = 1;
  ASSERT_EQ(write(release[1], &go, 1), 1);
  int status = 0;
  // The child's lock goes when its descriptor closes at exit, so the child must be reaped before
  // the second Open is expected to succeed.
  waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
  EXPECT_EQ(driver.Open(pty.Name(), device), 0);
  device->Close();
}

TEST(PosixOpen, OpensRawWithAnEmptyInputQueue) {
  PtyPort pty;
  ASSERT_TRUE(pty.Ok()) << "needs a pseudo-terminal (openpty)";
  // An earlier user left cooked mode and unread input behind.
  pty.Send("stale\r\n");
  // Five letters, CR and LF make 7 bytes. They must have reached the slave side before Open, or
  // they could arrive after its flush and be counted as new input.
  ASSERT_TRUE(pty.WaitQueued(7));
  PosixDeviceDriver driver(pty.Folder());
  std::shared_ptr<Device> device;
  ASSERT_EQ(driver.Open(pty.Name(), device), 0);
  termios t{};
  ASSERT_EQ(tcgetattr(pty.Slave(), &t), 0);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_iflag & (IXON | ICRNL), 0u);
  // Both start at 1 so that the zeros below prove the call wrote them.
  uint32_t errors = 1, queued = 1;
  ASSERT_EQ(device->ClearError(errors, queued), 0);
  EXPECT_EQ(queued, 0u);
  EXPECT_EQ(errors, 0u);
  // ^C, ^S and CR pass untouched.
  ASSERT_EQ(device->SetTimeouts(AtOnceTimeouts()), 0);
  // With ISIG, IXON or ICRNL still on, the line discipline would swallow 0x03, 0x13 and 0x11 or
  // turn CR into LF, so four unchanged bytes check all three.
  pty.Send("\x03\x13\r\x11");
  ASSERT_TRUE(testing::WaitQueued(*device, 4));
  auto transfer = device->CreateTransfer();
  char buffer[16];
  uint32_t immediate = 0, got = 0;
  ASSERT_EQ(device->StartRead(*transfer, buffer, sizeof buffer, immediate), 0);
  ASSERT_EQ(device->WaitTransfer(*transfer, got), 0);
  EXPECT_EQ(std::string(buffer, got), "\x03\x13\r\x11");
  device->Close();
}

TEST_F(OpenPty, RatesReachTheDriver) {
  for (const auto& [rate, speed] : {std::pair{9600u, B9600}, {115200u, B115200}}) {
    ASSERT_EQ(device_->SetLineSettings(AppLine(rate)), 0);
    termios t{};
    ASSERT_EQ(tcgetattr(pty_.Slave(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed) << rate;
    EXPECT_EQ(cfgetispeed(&t), speed) << rate;
  }
  // The standard rates are checked before this skip, so they are covered even where arbitrary
  // rates can't be set.
  if (const auto gap = test_support::LacksAnyRate(pty_.Slave())) GTEST_SKIP() << *gap;
  // Ending on 9600 after two non-standard rates tests the way back: an input rate kept apart from
  // the output rate would still read 256000.
  for (uint32_t rate : {12345u, 256000u, 9600u}) {
    ASSERT_EQ(device_->SetLineSettings(AppLine(rate)), 0);
    uint32_t out = 0, in = 0;
    ASSERT_EQ(ReadRates(pty_.Slave(), out, in), 0);
    EXPECT_EQ(out, rate);
    EXPECT_EQ(in, rate) << "input rate left behind from the previous setting";
  }
}

TEST_F(OpenPty, WhatAPseudoTerminalKeeps) {
  // A pseudo-terminal has no framing: it reports eight bits without parity
  // whatever is asked, which is no refusal. The rest it keeps.
  if (const auto gap = test_support::DropsMarkParity(pty_.Slave())) GTEST_SKIP() << *gap;
  LineSettings line = AppLine(19200);
  line.ByteSize = 7;
  line.Parity = 3;
  line.StopBits = 2;
  line.Flags |= kDcbOutxCtsFlow | (kRtsControlHandshake << kDcbRtsControlShift) | kDcbOutX |
                kDcbInX | (kDtrControlEnable << kDcbDtrControlShift);
  // Values other than the usual 0x11 and 0x13, so reading them back shows they came from these
  // settings.
  line.XonChar = 0x01;
  line.XoffChar = 0x02;
  ASSERT_EQ(device_->SetLineSettings(line), 0);
  termios t{};
  ASSERT_EQ(tcgetattr(pty_.Slave(), &t), 0);
  EXPECT_EQ(t.c_cflag & CSIZE, CS8);
  // Parity 3 shows as CMSPAR with PARODD, StopBits 2 as CSTOPB, and CTS flow with RTS handshake as
  // CRTSCTS. PARENB is left out of the mask because a pseudo-terminal clears it.
  EXPECT_EQ(t.c_cflag & (CSTOPB | CRTSCTS | CMSPAR | PARODD),
            tcflag_t(CSTOPB | CRTSCTS | CMSPAR | PARODD));
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF), tcflag_t(IXON | IXOFF));
  EXPECT_EQ(t.c_cc[VSTART], 0x01);
  EXPECT_EQ(t.c_cc[VSTOP], 0x02);
  EXPECT_EQ(cfgetospeed(&t), B19200);
}

TEST_F(OpenPty, ARefusedSettingChangesNothing) {
  if (const auto gap = test_support::LacksAnyRate(pty_.Slave())) GTEST_SKIP() << *gap;
  ASSERT_EQ(device_->SetLineSettings(AppLine(12345)), 0);
  LineSettings line = AppLine(115200);
  // This flag alone makes the settings unacceptable. The new rate of 115200 is valid, so a driver
  // that applied the rate before checking the flags would show it below instead of 12345.
  line.Flags |= kDcbNull;
  EXPECT_EQ(device_->SetLineSettings(line), EINVAL);
  uint32_t out = 0, in = 0;
  ASSERT_EQ(ReadRates(pty_.Slave(), out, in), 0);
  EXPECT_EQ(out, 12345u);
}

TEST_F(OpenPty, APseudoTerminalHasNoModemLines) {
  // Starts non-zero so that the 0 below must come from the call.
  uint32_t status = 0xFF;
  EXPECT_EQ(device_->GetModemStatus(status), 0);
  EXPECT_EQ(status, 0u);
}

TEST_F(OpenPty, QueueSizesMustNotBeNegative) {
  EXPECT_EQ(device_->SetupQueues(-1, 10), EINVAL);
  EXPECT_EQ(device_->SetupQueues(10, -1), EINVAL);
  EXPECT_EQ(device_->SetupQueues(0, 0), 0);
}

TEST_F(OpenPty, PurgeFlagsAndClearingTheInput) {
  EXPECT_EQ(device_->Purge(0x10), EINVAL);
  pty_.Send("0123456789");
  ASSERT_TRUE(testing::WaitQueued(*device_, 10));
  uint32_t errors = 0, queued = 0;
  ASSERT_EQ(device_->ClearError(errors, queued), 0);
  EXPECT_EQ(queued, 10u);
  EXPECT_EQ(errors, 0u) << "a pseudo-terminal has no line errors";
  // Aborting is tried before clearing, on the same ten bytes: the count must stay at 10 here and
  // fall to 0 only with the clear flags.
  ASSERT_EQ(device_->Purge(kPurgeTxAbort | kPurgeRxAbort), 0);
  ASSERT_EQ(device_->ClearError(errors, queued), 0);
  EXPECT_EQ(queued, 10u) << "aborting discards nothing";
  ASSERT_EQ(device_->Purge(kPurgeTxClear | kPurgeRxClear), 0);
  ASSERT_EQ(device_->ClearError(errors, queued), 0);
  EXPECT_EQ(queued, 0u);
}

TEST_F(OpenPty, EveryCallAfterCloseFailsWithTheInvalidHandleCode) {
  // Both objects are made while the device is open, so the failures below come from the closed
  // device and not from a bad argument.
  auto stop = device_->CreateStopSignal();
  auto transfer = device_->CreateTransfer();
  device_->Close();
  device_->Close();  // twice is harmless
  const OsError bad = driver_.InvalidHandleError();
  EXPECT_EQ(bad, EBADF);
  uint32_t a = 0, b = 0;
  OsError error = 0;
  char buffer[4];
  EXPECT_EQ(device_->SetupQueues(1024, 1024), bad);
  EXPECT_EQ(device_->SetLineSettings(AppLine()), bad);
  EXPECT_EQ(device_->SetTimeouts(AtOnceTimeouts()), bad);
  EXPECT_EQ(device_->Purge(kPurgeRxClear), bad);
  EXPECT_EQ(device_->SetEventMask(kEvRxChar), bad);
  EXPECT_EQ(device_->ClearError(a, b), bad);
  EXPECT_EQ(device_->GetModemStatus(a), bad);
  EXPECT_EQ(device_->StartRead(*transfer, buffer, 4, a), bad);
  EXPECT_EQ(device_->WaitTransfer(*transfer, a), bad);
  // Unlike the other calls, this one returns an outcome and hands the error code back through its
  // last argument.
  EXPECT_EQ(device_->WaitEvent(*stop, a, error), WaitOutcome::Failed);
  EXPECT_EQ(error, bad);
  // The port is free again.
  std::shared_ptr<Device> again;
  // The closed device object still exists in the fixture, so this shows that Close itself gives up
  // the exclusive hold, without waiting for the destructor.
  ASSERT_EQ(driver_.Open(pty_.Name(), again), 0);
  again->Close();
}

}  // namespace
}  // namespace platform_linux
