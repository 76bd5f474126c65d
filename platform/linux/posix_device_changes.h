// The Linux sources of device changes. Linux has no device-change broadcast
// to windows; these detect the changes and give them to a DeviceChangeHub as
// the Windows-shaped records every removal monitor decodes:
//  - an open port hanging up (the driver's hang-up listener): a port removal;
//  - port nodes leaving and arriving in the device folder (inotify): port
//    removals and arrivals, virtual ports (links to pseudo-terminals) too;
//  - USB devices arriving and leaving, with their ids, where udev runs.
// A port reported gone by two sources is reported twice; a monitor's owner
// ignores a removal of a port it no longer holds.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "cport/device.h"
#include "cport/device_change.h"

namespace platform_linux {

class DevNodeWatcher;
class UdevUsbWatcher;

struct DeviceChangeRoots {
  std::string dev = "/dev";                    // the device folder that is watched
  std::string sysClassTty = "/sys/class/tty";  // what tells ports from other nodes
  std::string runUdev = "/run/udev";           // present where the udev daemon runs
};

// A port removal record for `port`, as the hang-up of an open port reports it.
void BroadcastPortRemoval(cport::DeviceChangeHub& hub, const std::string& port);

class PosixDeviceChanges {
 public:
  // Starts watching at once. `hub` must outlive this object.
  explicit PosixDeviceChanges(cport::DeviceChangeHub& hub, DeviceChangeRoots roots = {});
  // Stops the watchers; a hang-up listener handed out does nothing afterwards.
  ~PosixDeviceChanges();
  PosixDeviceChanges(const PosixDeviceChanges&) = delete;
  PosixDeviceChanges& operator=(const PosixDeviceChanges&) = delete;

  // For PosixDeviceDriver::SetHangupListener: turns the hang-up of an open
  // port into its removal. Never blocks; callable from any thread.
  std::function<void(const std::string& port)> HangupListener() const;

  // 0 while the device folder is watched, else why it is not (errno).
  cport::OsError NodeWatchError() const;
  // True while USB arrivals and removals are reported (udev runs and this
  // build has libudev).
  bool WatchesUsb() const;

 private:
  struct HubLink;
  std::shared_ptr<HubLink> link_;
  std::unique_ptr<DevNodeWatcher> nodes_;
  std::unique_ptr<UdevUsbWatcher> usb_;
};

// Watches the top of a device folder and reports the ports among the names
// that come and go. What a port is follows the port list (SysfsPortSource):
// tty character devices with a device behind them, and links to
// pseudo-terminals. A removed link can no longer be examined, so a name that
// was a port when last seen, or any tty-like name, is reported removed.
class DevNodeWatcher {
 public:
  DevNodeWatcher(cport::DeviceChangeHub& hub, std::string dev, std::string sysClassTty);
  ~DevNodeWatcher();
  DevNodeWatcher(const DevNodeWatcher&) = delete;
  DevNodeWatcher& operator=(const DevNodeWatcher&) = delete;

  cport::OsError Error() const { return error_; }

 private:
  // `known`: the ports at the start.
  void Run(std::set<std::string> known);

  cport::DeviceChangeHub& hub_;
  const std::string dev_;
  const std::string sysClassTty_;
  int inotify_ = -1;
  int stop_ = -1;
  cport::OsError error_ = 0;
  std::thread thread_;
};

}  // namespace platform_linux
