// An open port whose other end goes away: the driver notices the hang-up on
// the thread waiting for events, and every monitor hears the port's removal
// on the UI thread, while that thread goes on to end.
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cport/usb_monitor.h"
#include "platform/linux/posix_device_changes.h"
#include "platform/linux/posix_device_driver.h"
#include "ui/headless/headless_main_thread.h"

namespace platform_linux {

// The component's names as the platform's own code sees them.
using namespace cport;
namespace {

namespace fs = std::filesystem;

TEST(HangupRemoval, AnOpenPortWhosePeerClosesIsReportedRemovedOnce) {
  char dir[] = "/tmp/tessrin-hangup-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string root = dir;
  fs::create_directories(root + "/sys");
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0) << "needs pseudo-terminals";
  fs::create_symlink(ttyname(slave), root + "/ttyV0");
  ::close(slave);  // as a relay that has gone: only the driver holds the slave

  ui::headless::HeadlessMainThread mainThread;
  DeviceChangeHub hub;
  TUsbClass monitor(&mainThread, &hub);
  std::vector<std::string> removed;
  monitor.OnPortRemoval = [&](TUsbClass*, const std::string& port) { removed.push_back(port); };
  PosixDeviceChanges changes(hub, DeviceChangeRoots{root, root + "/sys", root + "/no-udev"});
  PosixDeviceDriver driver(root);
  driver.SetHangupListener(changes.HangupListener());

  std::shared_ptr<Device> device;
  ASSERT_EQ(driver.Open("ttyV0", device), 0);
  ASSERT_EQ(device->SetEventMask(kEvRxChar), 0);
  std::unique_ptr<StopSignal> stop = device->CreateStopSignal();
  std::atomic<bool> ended{false};
  std::thread eventThread([&] {
    uint32_t mask = 0;
    OsError error = 0;
    for (;;) {
      const WaitOutcome outcome = device->WaitEvent(*stop, mask, error);
      if (outcome == WaitOutcome::Stopped || outcome == WaitOutcome::Failed) break;
    }
    ended = true;
  });

  ::close(master);  // the adapter is unplugged
  ASSERT_TRUE(mainThread.PumpUntil([&] { return !removed.empty(); }));
  EXPECT_EQ(removed, (std::vector<std::string>{"ttyV0"}));

  // The UI thread's reaction ends the event thread and closes the device.
  stop->Set();
  eventThread.join();
  EXPECT_TRUE(ended);
  device->Close();
  mainThread.Pump();
  EXPECT_EQ(removed.size(), 1u);
  fs::remove_all(root);
}

}  // namespace
}  // namespace platform_linux
