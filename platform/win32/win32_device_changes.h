// Device changes on Windows, given to a DeviceChangeHub as the records every
// removal monitor decodes:
//  - a hidden top-level window on a thread of its own receives the system's
//    WM_DEVICECHANGE broadcasts (ports arriving and leaving) and, registered
//    with RegisterDeviceNotificationA and the USB device interface filter,
//    the arrivals and removals of USB devices; each record goes to the hub
//    as the system gave it;
//  - a device lost under an open handle (the driver's lost listener) is a
//    port removal too: Wine broadcasts nothing when a mapped port goes.
// The hub's members are the monitors' own receivers, so they never see the
// system's messages themselves. A port reported gone by both roads is
// reported twice; a monitor's owner ignores a removal of a port it no longer
// holds.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "cport/device.h"
#include "cport/device_change.h"
#include "platform/win32/windows_api.h"

namespace platform_win32 {

class Win32DeviceChanges {
 public:
  // Starts the window at once and waits until it is up. `hub` must outlive
  // this object.
  explicit Win32DeviceChanges(cport::DeviceChangeHub& hub);
  // Closes the window and ends its thread; a lost listener handed out does
  // nothing afterwards.
  ~Win32DeviceChanges();
  Win32DeviceChanges(const Win32DeviceChanges&) = delete;
  Win32DeviceChanges& operator=(const Win32DeviceChanges&) = delete;

  // For Win32DeviceDriver::SetLostListener. Never blocks; any thread.
  std::function<void(const std::string& port)> LostListener() const;

  // The window that receives the broadcasts (null when it could not be made).
  HWND Window() const { return window_; }
  // 0 while the window is up and registered for USB devices, else why not.
  cport::OsError Error() const { return error_; }

 private:
  struct HubLink;
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Run(HANDLE ready);

  std::shared_ptr<HubLink> link_;
  HWND window_ = nullptr;
  HDEVNOTIFY notification_ = nullptr;
  cport::OsError error_ = 0;
  std::thread thread_;
};

}  // namespace platform_win32
