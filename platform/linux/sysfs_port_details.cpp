#include "platform/linux/sysfs_port_details.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>

namespace platform_linux {

namespace {

// The path with every link resolved; empty when it names nothing.
std::string RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
  return real ? std::string(real.get()) : std::string();
}

// The first line of a sysfs attribute, without its newline.
std::string Attribute(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\r')) {
    line.pop_back();
  }
  return line;
}

bool Exists(const std::string& path) {
  struct stat st{};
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
  for (int depth = 0; depth < 8 && folder.size() > 1; ++depth) {
    if (Exists(folder + "/idVendor")) return folder;
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos || slash == 0) break;
    folder.resize(slash);
  }
  return {};
}

}  // namespace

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
      if (!real.empty() && RealPath(link) == real) details.byIdLinks.push_back(link);
    }
    ::closedir(folder);
    std::sort(details.byIdLinks.begin(), details.byIdLinks.end());
  }

  // A link to a pseudo-terminal has no sysfs entry of its own name.
  const std::string device = RealPath(sysClassTty + "/" + name + "/device");
  if (device.empty()) return details;
  const std::string driver = RealPath(device + "/driver");
  if (!driver.empty()) details.driver = BaseName(driver);
  const std::string usb = UsbDeviceOf(device);
  if (usb.empty()) return details;
  details.vendorId = Attribute(usb + "/idVendor");
  details.productId = Attribute(usb + "/idProduct");
  details.manufacturer = Attribute(usb + "/manufacturer");
  details.product = Attribute(usb + "/product");
  details.serial = Attribute(usb + "/serial");
  return details;
}

}  // namespace platform_linux
