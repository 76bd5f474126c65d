/*
 * Fills a description of one serial port from the device folder and the sysfs tty folder, whose
 * roots the caller passes in. DescribePort resolves links first, because the real path of the
 * port's device is what the driver, platform and USB lookups then climb or cut apart. Nothing here
 * reports an error: whatever can't be read comes back as an empty string, and its field stays
 * empty. No state is kept between calls.
 */
#include "platform/linux/sysfs_port_details.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <fstream>
#include <memory>

namespace platform_linux {

namespace {

// The path with every link resolved; empty when it names nothing.
std::string RealPath(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, so it must go back through
  // free, not delete.
  std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
  return real ? std::string(real.get()) : std::string();
}

// The first line of a sysfs attribute, without its newline.
std::string Attribute(const std::string& path) {
  // A file that can't be opened leaves the line empty, so a missing attribute and a blank one look
  // the same to callers.
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\r')) {
    line.pop_back();
  }
  return line;
}

// stat follows links, so a dangling link counts as absent.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The USB device a tty hangs off: the nearest folder above its device that
// has an idVendor attribute (the interface lies between, for ttyUSB one more).
std::string UsbDeviceOf(const std::string& deviceFolder) {
  std::string folder = deviceFolder;
  // Looks at the folder itself and at most seven above it. For .../1-2/1-2:1.0/ttyUSB0 the third
  // look finds 1-2.
  for (int depth = 0; depth < 8 && folder.size() > 1; ++depth) {
    if (Exists(folder + "/idVendor")) return folder;
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos || slash == 0) break;
    folder.resize(slash);
  }
  return {};
}

// The serial core's names of its port types (the tty's `type` attribute).
std::string UartTypeName(const std::string& type) {
  // Indexed by the number in the attribute, so the order must not change: "4" gives "16550A".
  static const char* const kNames[] = {"unknown",
                                       "8250",
                                       "16450",
                                       "16550",
                                       "16550A",
                                       "Cirrus",
                                       "16650",
                                       "16650V2",
                                       "16750",
                                       "Startech",
                                       "16C950",
                                       "16654",
                                       "16850",
                                       "RSA",
                                       "NS16550A",
                                       "XScale",
                                       "RM9000",
                                       "OCTEON",
                                       "AR7",
                                       "U6_16550A",
                                       "Tegra",
                                       "XR17D15X",
                                       "LPC3220",
                                       "8250_PXA",
                                       "RT2880",
                                       "BCM63xx",
                                       "ALTR_16550_F32",
                                       "ALTR_16550_F64",
                                       "ALTR_16550_F128",
                                       "16550A_FSL64",
                                       "DA830",
                                       "16850_ASPEED"};
  char* end = nullptr;
  const long number = std::strtol(type.c_str(), &end, 10);
  // Text that isn't wholly a number, and type 0, give an empty name, so "unknown" is never
  // returned.
  if (type.empty() || *end != '\0' || number <= 0) return {};
  if (static_cast<std::size_t>(number) < std::size(kNames)) return kNames[number];
  // Numbers past the table stay visible: "32" becomes "type 32".
  return "type " + type;
}

// Tells whether any character other than '0' and 'x' occurs: "0x0" is zero, "0x3F8" is not.
bool NonZero(const std::string& value) {
  return !value.empty() && value.find_first_not_of("0x") != std::string::npos;
}

// The serial core puts a port device of its own (driver "port", under one of
// driver "ctrl") between a UART and its tty: the driver that tells something
// is the one above those.
std::string OwnDriverOf(std::string device) {
  for (int depth = 0; depth < 4 && device.size() > 1; ++depth) {
    const std::string driver = RealPath(device + "/driver");
    const std::string name = driver.empty() ? std::string() : BaseName(driver);
    // A device with no driver link has an empty name, which ends the climb too.
    if (name != "port" && name != "ctrl") return name;
    // The path comes from RealPath and is absolute, so there is a slash to cut at.
    device.resize(device.rfind('/'));
  }
  return {};
}

}  // namespace

// Fields are filled from the general to the particular, and each early return hands back what has
// been gathered so far.
PortDetails DescribePort(const std::string& name, const std::string& sysClassTty,
                         const std::string& dev) {
  PortDetails details;
  details.name = name;
  const std::string node = dev + "/" + name;
  const std::string real = RealPath(node);
  details.devicePath = real.empty() ? node : real;

  if (DIR* folder = ::opendir((dev + "/serial/by-id").c_str())) {
    while (const dirent* entry = ::readdir(folder)) {
      if (entry->d_name[0] == '.') continue;
      const std::string link = dev + "/serial/by-id/" + entry->d_name;
      // Both sides are fully resolved before comparing. Without the check for empty, a dangling
      // link would match a node that doesn't exist.
      if (!real.empty() && RealPath(link) == real) details.byIdLinks.push_back(link);
    }
    ::closedir(folder);
    // readdir promises no order; sorting keeps the result stable between calls.
    std::sort(details.byIdLinks.begin(), details.byIdLinks.end());
  }

  // A link to a pseudo-terminal has no sysfs entry of its own name.
  const std::string device = RealPath(sysClassTty + "/" + name + "/device");
  if (device.empty()) return details;
  details.driver = OwnDriverOf(device);
  const std::string tty = sysClassTty + "/" + name;
  details.uartType = UartTypeName(Attribute(tty + "/type"));
  // The I/O port wins over the memory base, which is read only when the port is missing or zero.
  if (const std::string port = Attribute(tty + "/port"); NonZero(port)) {
    details.address = "I/O " + port;
  } else if (const std::string memory = Attribute(tty + "/iomem_base"); NonZero(memory)) {
    details.address = "memory " + memory;
  }
  constexpr std::string_view kPlatform = "/devices/platform/";
  if (const std::size_t at = device.find(kPlatform); at != std::string::npos) {
    const std::string rest = device.substr(at + kPlatform.size());
    // Keeps just the first folder below the platform root: /sys/devices/platform/soc/x/y gives
    // "soc".
    details.platformDevice = rest.substr(0, rest.find('/'));
  }
  const std::string usb = UsbDeviceOf(device);
  // With no USB device above the port, the remaining fields stay empty.
  if (usb.empty()) return details;
  details.vendorId = Attribute(usb + "/idVendor");
  details.productId = Attribute(usb + "/idProduct");
  details.manufacturer = Attribute(usb + "/manufacturer");
  details.product = Attribute(usb + "/product");
  details.serial = Attribute(usb + "/serial");
  return details;
}

}  // namespace platform_linux
