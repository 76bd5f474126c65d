// The Linux platform as the program's entry and the test rigs make it: the
// process-wide defaults are its parts while it lives and are gone after, and
// the device folder it is given is where ports are listed, opened and heard
// gone.
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cport/device.h"
#include "cport/port_list.h"
#include "cport/usb_monitor.h"
#include "platform/linux/linux_platform.h"
#include "ui/headless/headless_main_thread.h"

namespace platform_linux {

// The component's names as the platform's own code sees them.
using namespace cport;
namespace {

namespace fs = std::filesystem;

cport::TStrings DefaultPortList() {
  cport::TStrings list;
  cport::ListComPorts(list);
  return list;
}

TEST(LinuxPlatform, ItsPartsAreTheDefaultsWhileItLivesAndNothingAfter) {
  for (const bool withUiThread : {true, false}) {
    SCOPED_TRACE(withUiThread ? "with a UI thread" : "without a UI thread");
    ui::headless::HeadlessMainThread uiThread;
    // A front end without a UI thread leaves whatever default there is.
    ui::headless::HeadlessMainThread other;
    cport::MainThread* const before = withUiThread ? nullptr : &other;
    cport::SetDefaultMainThread(before);
    cport::NamedPortListSource ports({"ttyGiven"});
    {
      LinuxPlatform platform(withUiThread ? &uiThread : nullptr,
                             {.deviceFolder = "/dev", .ports = &ports});
      EXPECT_EQ(cport::DefaultDeviceDriver(), &platform.Driver());
      EXPECT_EQ(cport::DefaultDeviceChangeHub(), &platform.Hub());
      EXPECT_EQ(cport::DefaultMainThread(), withUiThread ? &uiThread : before);
      EXPECT_EQ(&platform.Ports(), &ports);
      EXPECT_EQ(DefaultPortList(), cport::TStrings{"ttyGiven"});
    }
    EXPECT_EQ(cport::DefaultDeviceDriver(), nullptr);
    EXPECT_EQ(cport::DefaultDeviceChangeHub(), nullptr);
    EXPECT_EQ(cport::DefaultMainThread(), before);
    EXPECT_TRUE(DefaultPortList().empty()) << "no list without a source";
    cport::SetDefaultMainThread(nullptr);
  }
}

// A virtual port in a folder of the test's own: the platform made on that
// folder lists it, the default driver opens it by name, and its hang-up
// reaches a monitor on the default hub as the port's removal.
TEST(LinuxPlatform, TheDeviceFolderIsWhereAPortIsListedOpenedAndHeardGone) {
  char dir[] = "/tmp/tessrin-platform-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string folder = dir;
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0) << "needs pseudo-terminals";
  fs::create_symlink(ttyname(slave), folder + "/ttyV0");
  // The folder's own pseudo-terminals are the system's, so the link counts
  // as a virtual port there.
  fs::create_directory_symlink("/dev/pts", folder + "/pts");
  ::close(slave);  // only the driver holds the port

  ui::headless::HeadlessMainThread uiThread;
  {
    LinuxPlatform platform(&uiThread, {.deviceFolder = folder, .ports = nullptr});
    EXPECT_EQ(DefaultPortList(), cport::TStrings{"ttyV0"});

    cport::TUsbClass monitor;  // on the default UI thread and hub
    ASSERT_TRUE(monitor.Listening());
    std::vector<std::string> removed;
    monitor.OnPortRemoval = [&](cport::TUsbClass*, const std::string& port) {
      removed.push_back(port);
    };

    std::shared_ptr<cport::Device> device;
    ASSERT_EQ(cport::DefaultDeviceDriver()->Open("ttyV0", device), 0);
    ASSERT_EQ(device->SetEventMask(cport::kEvRxChar), 0);
    std::unique_ptr<cport::StopSignal> stop = device->CreateStopSignal();
    std::thread eventThread([&] {
      uint32_t mask = 0;
      cport::OsError error = 0;
      for (;;) {
        const cport::WaitOutcome outcome = device->WaitEvent(*stop, mask, error);
        if (outcome == cport::WaitOutcome::Stopped || outcome == cport::WaitOutcome::Failed) break;
      }
    });

    ::close(master);  // the adapter is unplugged
    EXPECT_TRUE(uiThread.PumpUntil([&] { return !removed.empty(); }));
    stop->Set();
    eventThread.join();
    device->Close();
    ASSERT_FALSE(removed.empty());
    EXPECT_EQ(removed.front(), "ttyV0");
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace platform_linux
