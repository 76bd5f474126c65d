// The process-wide defaults a platform object installs for as long as it
// lives: the installed ports and their order, the driver, the UI thread's
// services and the device-change hub. Installed in that order and cleared in
// the reverse one, so at most one set is in place at a time, and whatever
// uses the defaults (a window, a recorder) is destroyed before it.
#pragma once

#include "cport/device.h"
#include "cport/device_change.h"
#include "cport/main_thread.h"
#include "cport/port_list.h"

namespace cport {

struct PlatformDefaults {
  PortListSource* ports = nullptr;
  // Null keeps the order as it is (PortNameLess unless set).
  PortNameOrder portNameOrder = nullptr;
  DeviceDriver* driver = nullptr;
  // Null for a front end without a UI thread: that default then stays as
  // it is.
  MainThread* mainThread = nullptr;
  DeviceChangeHub* hub = nullptr;
};

class ProcessDefaults {
 public:
  // None of them is owned; each must outlive this object.
  explicit ProcessDefaults(const PlatformDefaults& defaults);
  ~ProcessDefaults();
  ProcessDefaults(const ProcessDefaults&) = delete;
  ProcessDefaults& operator=(const ProcessDefaults&) = delete;

 private:
  const PlatformDefaults defaults_;
};

}  // namespace cport
