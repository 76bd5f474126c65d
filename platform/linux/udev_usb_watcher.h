// USB device arrival and removal from udev, reported as USB device interface
// records whose path has the Windows shape, so the ids are decoded the same
// way everywhere:  \\?\USB#VID_0403&PID_6001#<serial>#{a5dcbf10-...}
// Only where the udev daemon runs (it announces what it has processed; the
// kernel's own announcements come before the nodes are ready) and only in a
// build with libudev; elsewhere nothing is watched and nothing breaks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "cport/device.h"
#include "cport/device_change.h"

namespace platform_linux {

// The device path of a USB device as Windows names its interface. Characters
// that would end the path's fields ("#", "\", control characters) in
// `instance` become "_"; an empty instance becomes "0".
std::string UsbDevicePath(uint16_t vendorId, uint16_t productId, std::string_view instance);

// The kernel's PRODUCT value "vid/pid/bcd" (hex without leading zeros).
bool ParseUsbProduct(std::string_view product, uint16_t& vendorId, uint16_t& productId);

class UdevUsbWatcher {
 public:
  // True when this build can watch udev at all.
  static bool Built();

  // Starts watching unless `runUdev` (the daemon's runtime folder) is missing.
  UdevUsbWatcher(cport::DeviceChangeHub& hub, const std::string& runUdev);
  ~UdevUsbWatcher();
  UdevUsbWatcher(const UdevUsbWatcher&) = delete;
  UdevUsbWatcher& operator=(const UdevUsbWatcher&) = delete;

  // 0 while watching, else why not (ENOSYS: built without libudev; ENOENT:
  // no udev daemon; else the error of setting up the monitor).
  cport::OsError Error() const { return error_; }

 private:
  struct Monitor;
  void Run();

  cport::DeviceChangeHub& hub_;
  std::unique_ptr<Monitor> monitor_;
  int stop_ = -1;
  cport::OsError error_ = 0;
  std::thread thread_;
};

}  // namespace platform_linux
