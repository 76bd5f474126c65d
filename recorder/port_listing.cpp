/*
 * Lists the serial ports on standard output. RunListing gathers the names from the platform, has
 * each one described, and passes the details to PortListingText, which only builds a string and
 * does no input or output itself. Finding no ports is a notice and still ends with kOk.
 */
#include "recorder/port_listing.h"

#include <cstdio>

#include "cport/port_list.h"
#include "platform/linux/linux_platform.h"
#include "recorder/run.h"

namespace recorder {

std::string PortListingText(const std::vector<platform_linux::PortDetails>& ports) {
  std::string text;
  for (const platform_linux::PortDetails& port : ports) {
    text += port.name + "  " + port.devicePath + "\n";
    for (const std::string& link : port.byIdLinks) text += "  by-id    " + link + "\n";
    // One id is enough for the line; the other side of the colon then stays empty, as in "0403:".
    if (!port.vendorId.empty() || !port.productId.empty()) {
      std::string usb = "  usb      " + port.vendorId + ":" + port.productId;
      if (!port.manufacturer.empty()) usb += "  " + port.manufacturer;
      if (!port.product.empty()) usb += "  " + port.product;
      if (!port.serial.empty()) usb += "  serial " + port.serial;
      text += usb + "\n";
    }
    if (!port.uartType.empty() || !port.address.empty() || !port.platformDevice.empty()) {
      // One space shorter than the other labels, because each part brings its own leading space;
      // the first value still lines up with theirs.
      std::string uart = "  uart    ";
      for (const std::string* part : {&port.uartType, &port.address, &port.platformDevice}) {
        if (!part->empty()) uart += " " + *part;
      }
      text += uart + "\n";
    }
    if (!port.driver.empty()) text += "  driver   " + port.driver + "\n";
  }
  return text;
}

ExitStatus RunListing(Console& console) {
  platform_linux::LinuxPlatform platform;
  cport::TStrings names;
  cport::ListComPorts(names, platform.Ports());
  std::vector<platform_linux::PortDetails> ports;
  for (const std::string& name : names) ports.push_back(platform_linux::DescribePort(name));
  if (ports.empty()) {
    console.Notice("no serial ports found");
    return kOk;
  }
  const std::string text = PortListingText(ports);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return kOk;
}

}  // namespace recorder
