// What --list tells about a port, from fake sysfs and device trees laid out
// as the kernel lays them out for a USB adapter, a built-in UART and a
// virtual port.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/sysfs_port_details.h"
#include "recorder/port_listing.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform_linux::DescribePort;
using platform_linux::PortDetails;

// Builds a small sysfs and device folder below a temporary root. The test framework makes a new
// fixture for each test, so no tree carries over to the next, and DescribePort is handed Sys() and
// Dev() in place of the system's own folders.
class PortDetailsTree : public ::testing::Test {
 protected:
  // Write opens files without making their folders, so the parents shared by the tests have to
  // exist first.
  void SetUp() override {
    fs::create_directories(Sys());
    fs::create_directories(Dev() + "/serial/by-id");
    fs::create_directories(Dev() + "/pts");
  }

  std::string Sys() const { return root_ + "/sys/class/tty"; }
  std::string Dev() const { return root_ + "/dev"; }

  // Ends the text with a newline, as sysfs attributes do. The reader has to strip it, or "0403"
  // would not compare equal.
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path) << text << "\n";
  }

  // An FTDI adapter: device/interface/ttyUSB0, as usb-serial lays it out.
  void UsbAdapter(const std::string& name) {
    // The ids and names lie in the USB device's folder, two levels above the port's own: 1-1, then
    // the interface 1-1:1.0, then ttyUSB0. They can be found only by climbing from where the
    // "device" link leads.
    const std::string usb = root_ + "/sys/devices/pci0000:00/usb1/1-1";
    const std::string tty = usb + "/1-1:1.0/" + name;
    fs::create_directories(tty);
    fs::create_directories(root_ + "/sys/bus/usb-serial/drivers/ftdi_sio");
    // The driver's name is not in a file; it is the last component of this link's target.
    fs::create_directory_symlink(root_ + "/sys/bus/usb-serial/drivers/ftdi_sio", tty + "/driver");
    Write(usb + "/idVendor", "0403");
    Write(usb + "/idProduct", "6001");
    Write(usb + "/manufacturer", "FTDI");
    Write(usb + "/product", "FT232R USB UART");
    Write(usb + "/serial", "A600XYZ");
    fs::create_directories(Sys() + "/" + name);
    fs::create_directory_symlink(tty, Sys() + "/" + name + "/device");
    Write(Dev() + "/" + name, "");
  }

  // Must stay declared before root_: members are initialised in declaration order, and root_ reads
  // the folder's path.
  test_support::TempFolder folder_;
  const std::string root_ = folder_.Path();
};

TEST_F(PortDetailsTree, AUsbAdapterWithItsIdsNamesAndStableLink) {
  UsbAdapter("ttyUSB0");
  const std::string link = Dev() + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A600XYZ-if00-port0";
  fs::create_symlink("../../ttyUSB0", link);
  // A link to another port, which this test does not create. It must be left out of byIdLinks and
  // must not upset the search.
  fs::create_symlink("../../ttyS0", Dev() + "/serial/by-id/other");

  const PortDetails details = DescribePort("ttyUSB0", Sys(), Dev());
  EXPECT_EQ(details.name, "ttyUSB0");
  // Compared in canonical form because the temporary folder may itself be reached through a link.
  EXPECT_EQ(details.devicePath, fs::canonical(Dev() + "/ttyUSB0").string());
  EXPECT_EQ(details.byIdLinks, std::vector<std::string>{link});
  EXPECT_EQ(details.driver, "ftdi_sio");
  EXPECT_EQ(details.vendorId, "0403");
  EXPECT_EQ(details.productId, "6001");
  EXPECT_EQ(details.manufacturer, "FTDI");
  EXPECT_EQ(details.product, "FT232R USB UART");
  EXPECT_EQ(details.serial, "A600XYZ");

  EXPECT_EQ(recorder::PortListingText({details}),
            "ttyUSB0  " + details.devicePath + "\n  by-id    " + link +
                "\n  usb      0403:6001  FTDI  FT232R USB UART  serial A600XYZ\n"
                "  driver   ftdi_sio\n");
}

// A UART says what it is and where it sits, as sysfs has it; the serial
// core's own port device ("port") says nothing and is looked past.
TEST_F(PortDetailsTree, ABuiltInUartShowsItsTypeAndAddressAndTheDriverAboveTheSerialCore) {
  // Three nested devices, each with a driver link: "port" innermost, "ctrl" above it and "serial"
  // at the top. The search starts at the innermost, passes the first two and must report the
  // third.
  const std::string pnp = root_ + "/sys/devices/pnp0/00:00";
  const std::string port = pnp + "/00:00:0/00:00:0.0";
  fs::create_directories(port);
  for (const auto& [driver, device] :
       {std::pair{"port", port}, {"ctrl", pnp + "/00:00:0"}, {"serial", pnp}}) {
    fs::create_directories(root_ + "/sys/bus/drivers/" + driver);
    fs::create_directory_symlink(root_ + "/sys/bus/drivers/" + driver, device + "/driver");
  }
  fs::create_directories(Sys() + "/ttyS0");
  fs::create_directory_symlink(port, Sys() + "/ttyS0/device");
  // Type 4 is shown as 16550A. The I/O port is set and the memory base is zero, so the address
  // comes from the port file and reads "I/O 0x3F8".
  Write(Sys() + "/ttyS0/type", "4\n");
  Write(Sys() + "/ttyS0/port", "0x3F8\n");
  Write(Sys() + "/ttyS0/iomem_base", "0x0\n");
  Write(Dev() + "/ttyS0", "");
  const PortDetails details = DescribePort("ttyS0", Sys(), Dev());
  EXPECT_EQ(details.uartType, "16550A");
  EXPECT_EQ(details.address, "I/O 0x3F8");
  EXPECT_EQ(details.driver, "serial");
  EXPECT_EQ(recorder::PortListingText({details}),
            "ttyS0  " + details.devicePath + "\n  uart     16550A I/O 0x3F8\n  driver   serial\n");
}

TEST_F(PortDetailsTree, ABuiltInUartAndAVirtualPortHaveNoUsbLine) {
  // No type file and no driver link here: the listing's "serial8250" stands nowhere in this tree
  // but in the device path.
  const std::string uart = root_ + "/sys/devices/platform/serial8250/tty/ttyS0";
  fs::create_directories(root_ + "/sys/devices/platform/serial8250/driver-target");
  fs::create_directories(uart);
  fs::create_directories(Sys() + "/ttyS0");
  fs::create_directory_symlink(uart, Sys() + "/ttyS0/device");
  Write(Dev() + "/ttyS0", "");
  Write(Dev() + "/pts/7", "");
  // The port is a link to a pseudo-terminal and has no entry below Sys(). Its device path is that
  // of the link's target, and the driver stays empty.
  fs::create_symlink(Dev() + "/pts/7", Dev() + "/ttyV0");

  const PortDetails uartDetails = DescribePort("ttyS0", Sys(), Dev());
  EXPECT_TRUE(uartDetails.vendorId.empty());
  EXPECT_TRUE(uartDetails.byIdLinks.empty());
  const PortDetails virtualPort = DescribePort("ttyV0", Sys(), Dev());
  EXPECT_EQ(virtualPort.devicePath, fs::canonical(Dev() + "/pts/7").string());
  EXPECT_TRUE(virtualPort.driver.empty());
  // Details that are empty get no line, which leaves the virtual port with its name and path
  // alone.
  EXPECT_EQ(recorder::PortListingText({uartDetails, virtualPort}),
            "ttyS0  " + uartDetails.devicePath + "\n  uart     serial8250\nttyV0  " +
                virtualPort.devicePath + "\n");
}

}  // namespace
