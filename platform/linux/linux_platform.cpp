/*
 * Wires the port list, driver and device-change sources to one device folder, and routes the
 * driver's hang-ups to those sources until destruction.
 */
#include "platform/linux/linux_platform.h"

#include <utility>

#include "cport/device.h"
#include "platform/linux/sysfs_port_source.h"

namespace platform_linux {

namespace {

// Only `dev` follows the given folder; the other roots, `sysClassTty` among them, keep their
// defaults.
platform_linux::DeviceChangeRoots RootsFor(const std::string& deviceFolder) {
  platform_linux::DeviceChangeRoots roots;
  roots.dev = deviceFolder;
  return roots;
}

std::unique_ptr<cport::PortListSource> SysfsPortsUnlessGiven(const LinuxPlatformOptions& options) {
  // Null leaves `ownPorts_` empty, so `ports_` takes the caller's list, which stays unowned.
  if (options.ports != nullptr) return nullptr;
  return std::make_unique<platform_linux::SysfsPortSource>(
      RootsFor(options.deviceFolder).sysClassTty, options.deviceFolder);
}

}  // namespace

LinuxPlatform::LinuxPlatform(cport::MainThread* mainThread, LinuxPlatformOptions options)
    : ownPorts_(SysfsPortsUnlessGiven(options)),
      ports_(options.ports != nullptr ? options.ports : ownPorts_.get()),
      driver_(options.deviceFolder),
      defaults_({.ports = ports_, .driver = &driver_, .mainThread = mainThread, .hub = &hub_}),
      changes_(std::make_unique<platform_linux::PosixDeviceChanges>(
          hub_, RootsFor(options.deviceFolder))) {
  // `changes_` is built last and destroyed first, so the destructor detaches this listener before
  // any member goes.
  driver_.SetHangupListener(changes_->HangupListener());
}

// The sources go before the defaults are cleared (the members' order).
LinuxPlatform::~LinuxPlatform() { driver_.SetHangupListener({}); }

}  // namespace platform_linux
