// What sysfs and the device folder tell about one serial port, for a user
// who has to pick the right one: its device path, its stable
// /dev/serial/by-id links, and for USB adapters the vendor and product ids,
// the maker, the product and the serial number, and for a UART its type and
// address. A field sysfs does not have stays empty.
#pragma once

#include <string>
#include <vector>

namespace platform_linux {

struct PortDetails {
  std::string name;                    // the port's name in the device folder (ttyUSB0)
  std::string devicePath;              // the node it opens (/dev/ttyUSB0; a link's target)
  std::vector<std::string> byIdLinks;  // links in <dev>/serial/by-id that lead to it
  std::string driver;                  // the kernel driver (ftdi_sio, cdc_acm, serial)
  // A UART's own (ttyS*, ttyAMA*): its type (16550A), where it sits (the
  // I/O port 0x3F8 or the memory address) and its platform device.
  std::string uartType;
  std::string address;
  std::string platformDevice;
  std::string vendorId;  // four hex digits as sysfs writes them (0403)
  std::string productId;
  std::string manufacturer;
  std::string product;
  std::string serial;
};

// The roots are parameters so that tests can point them at a fake tree.
PortDetails DescribePort(const std::string& name, const std::string& sysClassTty = "/sys/class/tty",
                         const std::string& dev = "/dev");

}  // namespace platform_linux
