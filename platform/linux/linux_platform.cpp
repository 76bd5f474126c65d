#include "platform/linux/linux_platform.h"

#include <utility>

#include "cport/device.h"
#include "platform/linux/sysfs_port_source.h"

namespace app::posix {

namespace {

cport::posix::DeviceChangeRoots RootsFor(const std::string& deviceFolder) {
  cport::posix::DeviceChangeRoots roots;
  roots.dev = deviceFolder;
  return roots;
}

std::unique_ptr<cport::PortListSource> SysfsPortsUnlessGiven(const LinuxPlatformOptions& options) {
  if (options.ports != nullptr) return nullptr;
  return std::make_unique<cport::posix::SysfsPortSource>(RootsFor(options.deviceFolder).sysClassTty,
                                                         options.deviceFolder);
}

}  // namespace

LinuxPlatform::LinuxPlatform(cport::MainThread* mainThread, LinuxPlatformOptions options)
    : ownPorts_(SysfsPortsUnlessGiven(options)),
      ports_(options.ports != nullptr ? options.ports : ownPorts_.get()),
      driver_(options.deviceFolder),
      defaults_({.ports = ports_, .driver = &driver_, .mainThread = mainThread, .hub = &hub_}),
      changes_(std::make_unique<cport::posix::PosixDeviceChanges>(hub_, RootsFor(options.deviceFolder))) {
  driver_.SetHangupListener(changes_->HangupListener());
}

// The sources go before the defaults are cleared (the members' order).
LinuxPlatform::~LinuxPlatform() { driver_.SetHangupListener({}); }

}  // namespace app::posix
