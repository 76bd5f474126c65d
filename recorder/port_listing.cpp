#include "recorder/port_listing.h"

namespace recorder {

std::string PortListingText(const std::vector<platform_linux::PortDetails>& ports) {
  std::string text;
  for (const platform_linux::PortDetails& port : ports) {
    text += port.name + "  " + port.devicePath + "\n";
    for (const std::string& link : port.byIdLinks) text += "  by-id    " + link + "\n";
    if (!port.vendorId.empty() || !port.productId.empty()) {
      std::string usb = "  usb      " + port.vendorId + ":" + port.productId;
      if (!port.manufacturer.empty()) usb += "  " + port.manufacturer;
      if (!port.product.empty()) usb += "  " + port.product;
      if (!port.serial.empty()) usb += "  serial " + port.serial;
      text += usb + "\n";
    }
    if (!port.driver.empty()) text += "  driver   " + port.driver + "\n";
  }
  return text;
}

}  // namespace recorder
