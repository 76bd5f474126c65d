// The Linux port list on fake sysfs/dev trees, and once on this machine.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cport/errors.h"
#include "platform/linux/sysfs_port_source.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using cport::TStrings;
using platform_linux::SysfsPortSource;

namespace {

class FakeTree : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(sys());
    fs::create_directories(dev() + "/pts");
  }

  std::string sys() const { return root_ + "/sys/class/tty"; }
  std::string dev() const { return root_ + "/dev"; }

  // A tty as sysfs shows it; `device` makes it hardware-backed, `type` is the
  // legacy serial type attribute, `node` creates its entry in dev.
  void Tty(const std::string& name, bool device, const char* type = nullptr, bool node = true) {
    fs::create_directories(sys() + "/" + name);
    if (device) fs::create_directories(sys() + "/" + name + "/device");
    if (type) std::ofstream(sys() + "/" + name + "/type") << type << "\n";
    if (node) std::ofstream(dev() + "/" + name) << "";
  }

  test_support::TempFolder folder_;
  const std::string root_ = folder_.Path();
};

TEST_F(FakeTree, ListsHardwarePortsAndPtyLinks) {
  Tty("ttyUSB0", true);
  Tty("ttyACM1", true);
  Tty("ttyS0", true, "4");               // a real 16550A
  Tty("ttyS1", true, "0");               // legacy entry without a UART
  Tty("tty1", false);                    // a virtual console
  Tty("ttyUSB9", true, nullptr, false);  // no node in dev
  std::ofstream(dev() + "/pts/3") << "";
  fs::create_symlink("/dev/pts/3", dev() + "/ttyV0");     // as socat makes it
  fs::create_symlink("pts/3", dev() + "/ttyV1");          // relative target
  fs::create_symlink("/dev/pts/77", dev() + "/ttyV2");    // dangling
  fs::create_symlink("ttyUSB0", dev() + "/modem");        // not a pty
  fs::create_symlink("/dev/pts/3", dev() + "/pts/link");  // below the top level

  SysfsPortSource source(sys(), dev());
  TStrings list;
  cport::ListComPorts(list, source);
  EXPECT_EQ(list, (TStrings{"ttyACM1", "ttyS0", "ttyUSB0", "ttyV0", "ttyV1"}));
}

TEST_F(FakeTree, MissingSysfsLeavesTheListAsItWas) {
  SysfsPortSource source(root_ + "/nowhere", dev());
  TStrings list = {"kept"};
  cport::ListComPorts(list, source);
  EXPECT_EQ(list, TStrings{"kept"});
}

TEST_F(FakeTree, UnreadableSysfsIsARegistryError) {
  ::chmod(sys().c_str(), 0);
  // Root reads any folder, so the enumeration runs in a child that gave up root.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(10);
    SysfsPortSource source(sys(), dev());
    cport::TStrings list = {"kept"};
    try {
      cport::ListComPorts(list, source);
      ::_exit(11);
    } catch (const cport::EComPort& e) {
      if (e.ErrorCode() != 23 || e.WinErrorCode() != EACCES) ::_exit(12);
    }
    ::_exit(list == cport::TStrings{"kept"} ? 0 : 13);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod(sys().c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 setuid, 11 no error, 12 wrong error, 13 list changed";
}

TEST_F(FakeTree, SysfsThatIsAFileIsARegistryError) {
  fs::remove_all(root_ + "/sys");
  fs::create_directories(root_ + "/sys/class");
  std::ofstream(sys()) << "";
  SysfsPortSource source(sys(), dev());
  TStrings list = {"kept"};
  EXPECT_THROW(cport::ListComPorts(list, source), cport::EComPort);
  EXPECT_EQ(list, TStrings{"kept"});
}

// The real machine: every name listed has its node, no pts device appears.
// Other tests add and remove port links in /dev meanwhile: a name whose node
// is gone by the time it is looked at must be gone from a listing made after
// that, too.
TEST(SysfsPortSourceOnThisMachine, ListsOnlyPortsWithNodes) {
  SysfsPortSource source;
  TStrings list;
  cport::ListComPorts(list, source);
  TStrings vanished;
  for (const std::string& name : list) {
    SCOPED_TRACE(name);
    EXPECT_EQ(name.find('/'), std::string::npos);
    if (!fs::exists("/dev/" + name)) vanished.push_back(name);
    EXPECT_NE(name.rfind("pts", 0), 0u);
  }
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), cport::PortNameLess));
  if (vanished.empty()) return;
  TStrings later;
  cport::ListComPorts(later, source);
  for (const std::string& name : vanished) {
    if (fs::exists("/dev/" + name)) continue;  // made again by then
    EXPECT_EQ(std::find(later.begin(), later.end(), name), later.end())
        << name << " is listed without its node";
  }
}

}  // namespace
