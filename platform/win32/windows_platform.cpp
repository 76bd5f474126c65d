/*
 * Builds the Windows services in the order of the members, registers them as process defaults and
 * then joins the driver's loss reports to the device-change source.
 */
#include "platform/win32/windows_platform.h"

#include "cport/device.h"
#include "platform/win32/registry_port_source.h"

namespace platform_win32 {

namespace {

std::unique_ptr<cport::PortListSource> RegistryPortsUnlessGiven(
    const WindowsPlatformOptions& options) {
  // Null leaves ownPorts_ empty, and ports_ then points at the caller's source.
  if (options.ports != nullptr) return nullptr;
  return std::make_unique<platform_win32::RegistryPortSource>();
}

}  // namespace

WindowsPlatform::WindowsPlatform(cport::MainThread* mainThread, WindowsPlatformOptions options)
    : ownPorts_(RegistryPortsUnlessGiven(options)),
      ports_(options.ports != nullptr ? options.ports : ownPorts_.get()),
      defaults_({.ports = ports_,
                 .portNameOrder = &platform_win32::WindowsPortNameLess,
                 .driver = &driver_,
                 .mainThread = mainThread,
                 .hub = &hub_}),
      changes_(std::make_unique<platform_win32::Win32DeviceChanges>(hub_)) {
  // Connected last, when both the driver and the change source exist; the destructor disconnects
  // it before any member goes.
  driver_.SetLostListener(changes_->LostListener());
}

// The sources go before the defaults are cleared (the members' order).
WindowsPlatform::~WindowsPlatform() { driver_.SetLostListener({}); }

}  // namespace platform_win32
