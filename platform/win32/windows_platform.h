// Everything the application needs from Windows, made in one place: the
// installed ports (the registry) and their Windows order, the Win32 serial
// driver, the device-change hub with its sources (the broadcast window, lost
// devices) and the file system. Making the object sets the process-wide
// defaults the component falls back on (cport::ProcessDefaults); destroying
// it clears them. So at most one lives at a time, and whatever uses the
// defaults (a window, a recorder) is destroyed before it.
//
// Nothing here depends on a toolkit: a front end with a UI thread hands its
// services in, one without passes none.
#pragma once

#include <memory>

#include "cport/device_change.h"
#include "cport/main_thread.h"
#include "cport/port_list.h"
#include "cport/process_defaults.h"
#include "platform/win32/win32_device_changes.h"
#include "platform/win32/win32_device_driver.h"
#include "platform/win32/windows_file_system.h"

namespace platform_win32 {

struct WindowsPlatformOptions {
  // The installed ports; null for those the registry lists. Not owned.
  cport::PortListSource* ports = nullptr;
};

class WindowsPlatform {
 public:
  // `mainThread`: the UI thread's services, or null for a front end without
  // one (the default then stays unset). Not owned.
  explicit WindowsPlatform(cport::MainThread* mainThread = nullptr,
                           WindowsPlatformOptions options = {});
  ~WindowsPlatform();
  WindowsPlatform(const WindowsPlatform&) = delete;
  WindowsPlatform& operator=(const WindowsPlatform&) = delete;

  cport::PortListSource& Ports() { return *ports_; }
  platform_win32::Win32DeviceDriver& Driver() { return driver_; }
  cport::DeviceChangeHub& Hub() { return hub_; }
  platform_win32::Win32DeviceChanges& Changes() { return *changes_; }
  WindowsFileSystem& Files() { return files_; }

 private:
  WindowsFileSystem files_;
  std::unique_ptr<cport::PortListSource> ownPorts_;
  cport::PortListSource* ports_;
  platform_win32::Win32DeviceDriver driver_;
  cport::DeviceChangeHub hub_;
  cport::ProcessDefaults defaults_;
  std::unique_ptr<platform_win32::Win32DeviceChanges> changes_;
};

}  // namespace platform_win32
