// The Linux sources of device changes, through the hub to a real monitor:
// ports appearing and leaving in a private device folder (fake nodes, links
// to real pseudo-terminals, a socat relay), the hang-up hook, and the USB path
// udev reports are built into.
#include "platform/linux/posix_device_changes.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cport/usb_monitor.h"
#include "platform/linux/udev_usb_watcher.h"
#include "tests/support/heard_changes.h"
#include "tests/support/temp_folder.h"
#include "ui/headless/headless_main_thread.h"

extern char** environ;

namespace platform_linux {

// The component's names as the platform's own code sees them.
using namespace cport;
namespace {

namespace fs = std::filesystem;

using test_support::Heard;

// A private tree: <root>/dev (watched) and <root>/sys/class/tty (what tells
// ports from other nodes). Hardware ports are faked as a plain file for the
// node plus a sysfs entry with a `device` folder.
class DeviceFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dev_ = root_ + "/dev";
    sys_ = root_ + "/sys/class/tty";
    fs::create_directories(dev_ + "/pts");
    fs::create_directories(sys_);
    heard_.Bind(monitor_);
  }
  void TearDown() override { changes_.reset(); }

  void StartWatching() {
    changes_ = std::make_unique<PosixDeviceChanges>(
        hub_, DeviceChangeRoots{dev_, sys_, root_ + "/no-udev"});
    ASSERT_EQ(changes_->NodeWatchError(), 0);
  }
  void AddHardwarePort(const std::string& name) {
    fs::create_directories(sys_ + "/" + name + "/device");
    std::ofstream(dev_ + "/" + name).put('\0');
  }
  void AddPlainFile(const std::string& name) { std::ofstream(dev_ + "/" + name).put('\0'); }
  // A virtual port: a link to a pseudo-terminal slave, as socat makes it.
  void AddVirtualPort(const std::string& name, int pts) {
    std::ofstream(dev_ + "/pts/" + std::to_string(pts)).put('\0');
    fs::create_symlink("/dev/pts/" + std::to_string(pts), dev_ + "/" + name);
  }
  void Remove(const std::string& name) { fs::remove(dev_ + "/" + name); }
  bool WaitFor(const std::string& change) {
    return mainThread_.PumpUntil([&] { return heard_.Has(change); });
  }

  test_support::TempFolder folder_;
  const std::string root_ = folder_.Path();
  std::string dev_, sys_;
  ui::headless::HeadlessMainThread mainThread_;
  DeviceChangeHub hub_;
  TUsbClass monitor_{&mainThread_, &hub_};
  Heard heard_;
  std::unique_ptr<PosixDeviceChanges> changes_;
};

TEST_F(DeviceFolderTest, AVirtualPortLinkArrivingAndLeavingIsReported) {
  StartWatching();
  AddVirtualPort("ttyV0", 3);
  ASSERT_TRUE(WaitFor("+ttyV0"));
  Remove("ttyV0");
  ASSERT_TRUE(WaitFor("-ttyV0"));
  EXPECT_EQ(heard_.changes, (std::vector<std::string>{"+ttyV0", "-ttyV0"}));
}

TEST_F(DeviceFolderTest, AHardwarePortNodeArrivingAndLeavingIsReported) {
  StartWatching();
  AddHardwarePort("ttyUSB0");
  ASSERT_TRUE(WaitFor("+ttyUSB0"));
  Remove("ttyUSB0");
  ASSERT_TRUE(WaitFor("-ttyUSB0"));
  EXPECT_EQ(heard_.changes, (std::vector<std::string>{"+ttyUSB0", "-ttyUSB0"}));
}

TEST_F(DeviceFolderTest, APortPresentAtTheStartIsReportedWhenItLeaves) {
  AddHardwarePort("ttyACM0");
  AddVirtualPort("vport", 4);  // any name: what it points to makes it a port
  StartWatching();
  Remove("vport");
  ASSERT_TRUE(WaitFor("-vport"));
  Remove("ttyACM0");
  ASSERT_TRUE(WaitFor("-ttyACM0"));
  EXPECT_EQ(heard_.changes, (std::vector<std::string>{"-vport", "-ttyACM0"}));
}

TEST_F(DeviceFolderTest, OtherNodesAreNotPortsButATtyNameLeavingCounts) {
  StartWatching();
  AddPlainFile("null2");
  AddPlainFile("ttyX9");  // no sysfs entry: not a port when it arrives
  Remove("null2");
  Remove("ttyX9");  // gone before it could be told apart: counts
  // Its event comes after those of null2, so they have been handled too.
  ASSERT_TRUE(WaitFor("-ttyX9"));
  EXPECT_EQ(heard_.changes, (std::vector<std::string>{"-ttyX9"}));
}

TEST_F(DeviceFolderTest, ARenamedPortLeavesUnderItsOldNameAndArrivesUnderItsNew) {
  AddVirtualPort("ttyV0", 6);
  StartWatching();
  fs::rename(dev_ + "/ttyV0", dev_ + "/ttyV7");
  ASSERT_TRUE(WaitFor("+ttyV7"));
  EXPECT_EQ(heard_.changes, (std::vector<std::string>{"-ttyV0", "+ttyV7"}));
}

TEST_F(DeviceFolderTest, APortReplacedUnderTheSameNameLeavesAndArrives) {
  AddVirtualPort("ttyV0", 7);
  StartWatching();
  Remove("ttyV0");
  fs::create_symlink("/dev/pts/7", dev_ + "/ttyV0");
  ASSERT_TRUE(mainThread_.PumpUntil([&] { return heard_.changes.size() >= 2; }));
  EXPECT_EQ(heard_.changes, (std::vector<std::string>{"-ttyV0", "+ttyV0"}));
}

TEST_F(DeviceFolderTest, AMissingDeviceFolderIsReportedAndNothingBreaks) {
  changes_ = std::make_unique<PosixDeviceChanges>(
      hub_, DeviceChangeRoots{root_ + "/nothing", sys_, root_ + "/no-udev"});
  EXPECT_EQ(changes_->NodeWatchError(), ENOENT);
  EXPECT_FALSE(changes_->WatchesUsb());
  changes_->HangupListener()("ttyV0");
  ASSERT_TRUE(WaitFor("-ttyV0"));
}

// Asks a child to end until it has (socat can miss a request that comes
// while it is still setting up); it then removes its links itself.
bool EndGently(pid_t child) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int round = 0;; ++round) {
    if (round % 20 == 0) ::kill(child, SIGTERM);
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) return true;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

// The watched folder is real, its pts folder the system's: socat's links
// point at real pseudo-terminals, and socat removes them when it ends.
TEST_F(DeviceFolderTest, ASocatRelaysPortsArriveAndLeaveWithIt) {
  if (::access("/usr/bin/socat", X_OK) != 0) GTEST_SKIP() << "needs socat";
  fs::remove_all(dev_ + "/pts");
  fs::create_directory_symlink("/dev/pts", dev_ + "/pts");
  StartWatching();
  const std::string a = "pty,raw,echo=0,link=" + dev_ + "/ttyV8";
  const std::string b = "pty,raw,echo=0,link=" + dev_ + "/ttyV9";
  const char* argv[] = {"socat", a.c_str(), b.c_str(), nullptr};
  pid_t socat = 0;
  ASSERT_EQ(
      posix_spawn(&socat, "/usr/bin/socat", nullptr, nullptr, const_cast<char**>(argv), environ),
      0);
  const bool arrived = WaitFor("+ttyV8") && WaitFor("+ttyV9");
  ASSERT_TRUE(EndGently(socat));
  ASSERT_TRUE(arrived);
  ASSERT_TRUE(WaitFor("-ttyV8"));
  ASSERT_TRUE(WaitFor("-ttyV9"));
}

TEST_F(DeviceFolderTest, TheHangupListenerReportsAPortRemoval) {
  StartWatching();
  const std::function<void(const std::string&)> listener = changes_->HangupListener();
  std::thread eventThread([&] { listener("ttyUSB2"); });
  eventThread.join();
  ASSERT_TRUE(WaitFor("-ttyUSB2"));
  EXPECT_EQ(heard_.changes, (std::vector<std::string>{"-ttyUSB2"}));

  // Kept by the driver after the sources stopped, it reports nothing.
  changes_.reset();
  listener("ttyUSB3");
  mainThread_.Pump();
  EXPECT_EQ(heard_.changes, (std::vector<std::string>{"-ttyUSB2"}));
}

TEST_F(DeviceFolderTest, TheUsbWatcherStartsAndStopsWhereUdevRuns) {
  fs::create_directories(root_ + "/run-udev");
  changes_ = std::make_unique<PosixDeviceChanges>(
      hub_, DeviceChangeRoots{dev_, sys_, root_ + "/run-udev"});
  if (!UdevUsbWatcher::Built()) {
    EXPECT_FALSE(changes_->WatchesUsb());
    return;
  }
  // Without a daemon nothing arrives on the socket, but the watcher must
  // come up and go down cleanly.
  UdevUsbWatcher watcher(hub_, root_ + "/run-udev");
  EXPECT_EQ(watcher.Error(), 0);
  EXPECT_EQ(changes_->WatchesUsb(), watcher.Error() == 0);
}

TEST(UdevUsbWatcher, NothingIsWatchedWithoutAUdevDaemon) {
  DeviceChangeHub hub;
  UdevUsbWatcher watcher(hub, "/nonexistent/run/udev");
  EXPECT_EQ(watcher.Error(), UdevUsbWatcher::Built() ? ENOENT : ENOSYS);
}

struct UsbPathCase {
  uint16_t vendor, product;
  const char* instance;
  const char* path;
};

void PrintTo(const UsbPathCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::string(c.instance));
}

class UsbDevicePathTest : public ::testing::TestWithParam<UsbPathCase> {};

TEST_P(UsbDevicePathTest, HasTheWindowsShapeAndDecodesToItsIds) {
  const UsbPathCase& c = GetParam();
  const std::string path = UsbDevicePath(c.vendor, c.product, c.instance);
  EXPECT_EQ(path, c.path);
  EXPECT_EQ(ParseVidPid(path), (TVidPid{c.vendor, c.product}));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UsbDevicePathTest,
    ::testing::Values(
        UsbPathCase{0x0403, 0x6001, "A600XYZ",
                    R"(\\?\USB#VID_0403&PID_6001#A600XYZ#{a5dcbf10-6530-11d2-901f-00c04fb951ed})"},
        UsbPathCase{0x1a86, 0x7523, "1-1.2",
                    R"(\\?\USB#VID_1A86&PID_7523#1-1.2#{a5dcbf10-6530-11d2-901f-00c04fb951ed})"},
        UsbPathCase{0, 0, "",
                    R"(\\?\USB#VID_0000&PID_0000#0#{a5dcbf10-6530-11d2-901f-00c04fb951ed})"},
        UsbPathCase{0xFFFF, 0x0001, "a#b\\c\n",
                    R"(\\?\USB#VID_FFFF&PID_0001#a_b_c_#{a5dcbf10-6530-11d2-901f-00c04fb951ed})"}));

TEST(UsbProduct, ReadsTheKernelsVendorAndProduct) {
  struct Case {
    const char* text;
    bool ok;
    uint16_t vendor, product;
  };
  for (const Case& c :
       {Case{"403/6001/600", true, 0x0403, 0x6001}, Case{"1a86/7523/264", true, 0x1A86, 0x7523},
        Case{"ffff/0", true, 0xFFFF, 0}, Case{"403", false, 0, 0}, Case{"/6001/600", false, 0, 0},
        Case{"403//600", false, 0, 0}, Case{"10403/6001/1", false, 0, 0},
        Case{"40g/6001/1", false, 0, 0}, Case{"", false, 0, 0}}) {
    uint16_t vendor = 0, product = 0;
    EXPECT_EQ(ParseUsbProduct(c.text, vendor, product), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(vendor, c.vendor) << c.text;
      EXPECT_EQ(product, c.product) << c.text;
    }
  }
}

}  // namespace
}  // namespace platform_linux
