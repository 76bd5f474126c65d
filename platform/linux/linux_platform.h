// Everything the application needs from Linux, made in one place: the
// installed ports (sysfs and the device folder), the termios driver, the
// device-change hub with its sources (hang-ups, the device folder, udev) and
// the file system. Making the object sets the process-wide defaults the
// component falls back on (cport::ProcessDefaults); destroying it clears
// them. So at most one lives at a time, and whatever uses the defaults (a
// window, a recorder) is destroyed before it.
//
// Nothing here depends on a toolkit: a front end with a UI thread hands its
// services in, one without passes none.
#pragma once

#include <memory>
#include <string>

#include "cport/device_change.h"
#include "cport/main_thread.h"
#include "cport/port_list.h"
#include "cport/process_defaults.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/posix_device_changes.h"
#include "platform/linux/posix_device_driver.h"

namespace platform_linux {

struct LinuxPlatformOptions {
  // Where the driver opens ports by name and where arrivals and removals of
  // port nodes are watched. Tests and benchmarks give a folder of their own.
  std::string deviceFolder = "/dev";
  // The installed ports; null for those that sysfs and the device folder
  // name. Not owned.
  cport::PortListSource* ports = nullptr;
};

class LinuxPlatform {
 public:
  // `mainThread`: the UI thread's services, or null for a front end without
  // one (the default then stays unset). Not owned.
  explicit LinuxPlatform(cport::MainThread* mainThread = nullptr,
                         LinuxPlatformOptions options = {});
  ~LinuxPlatform();
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  cport::PortListSource& Ports() { return *ports_; }
  platform_linux::PosixDeviceDriver& Driver() { return driver_; }
  cport::DeviceChangeHub& Hub() { return hub_; }
  platform_linux::PosixDeviceChanges& Changes() { return *changes_; }
  LinuxFileSystem& Files() { return files_; }

 private:
  LinuxFileSystem files_;
  std::unique_ptr<cport::PortListSource> ownPorts_;
  cport::PortListSource* ports_;
  platform_linux::PosixDeviceDriver driver_;
  cport::DeviceChangeHub hub_;
  cport::ProcessDefaults defaults_;
  std::unique_ptr<platform_linux::PosixDeviceChanges> changes_;
};

}  // namespace platform_linux
