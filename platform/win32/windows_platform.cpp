/*
 * Points the process-wide defaults at this object's ports, driver and hub, and clears them when it
 * is destroyed.
 */
#include "platform/win32/windows_platform.h"

#include "cport/device.h"
#include "platform/win32/registry_port_source.h"

namespace app::win32 {

namespace {

// Null when the options bring their own ports; ports_, declared after ownPorts_, then takes those
// instead.
std::unique_ptr<cport::PortListSource> RegistryPortsUnlessGiven(const WindowsPlatformOptions& options) {
  if (options.ports != nullptr) return nullptr;
  return std::make_unique<cport::win32::RegistryPortSource>();
}

}  // namespace

WindowsPlatform::WindowsPlatform(cport::MainThread* mainThread, WindowsPlatformOptions options)
    : ownPorts_(RegistryPortsUnlessGiven(options)),
      ports_(options.ports != nullptr ? options.ports : ownPorts_.get()),
      mainThread_(mainThread) {
  cport::SetDefaultPortListSource(ports_);
  cport::SetPortNameOrder(&cport::win32::WindowsPortNameLess);
  cport::SetDefaultDeviceDriver(&driver_);
  if (mainThread_ != nullptr) cport::SetDefaultMainThread(mainThread_);
  cport::SetDefaultDeviceChangeHub(&hub_);
  // Its thread may broadcast as soon as it runs, so the hub must already exist.
  changes_ = std::make_unique<cport::win32::Win32DeviceChanges>(hub_);
  driver_.SetLostListener(changes_->LostListener());
}

WindowsPlatform::~WindowsPlatform() {
  // The listener goes first, so devices still open have nothing to call. Then the window thread is
  // joined while hub_ is still alive.
  driver_.SetLostListener({});
  changes_.reset();
  cport::SetDefaultDeviceChangeHub(nullptr);
  if (mainThread_ != nullptr) cport::SetDefaultMainThread(nullptr);
  cport::SetDefaultDeviceDriver(nullptr);
  cport::SetPortNameOrder(nullptr);
  cport::SetDefaultPortListSource(nullptr);
}

}  // namespace app::win32
