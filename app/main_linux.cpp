// Program entry on Linux: picks the backends, then runs the application.
//
// Qt 6 for the window, the termios driver for the ports, the installed ports
// from sysfs, device changes from hang-ups, the device folder and udev, and
// the POSIX file system. The program takes no arguments.
#include "app/program.h"
#include "cport/device.h"
#include "cport/device_change.h"
#include "cport/main_thread.h"
#include "cport/port_list.h"
#include "platform/linux/posix_device_changes.h"
#include "platform/linux/posix_device_driver.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/sysfs_port_source.h"
#include "ui/qt/qt_toolkit.h"

int main() {
  app::posix::LinuxFileSystem fileSystem;

  cport::posix::SysfsPortSource ports;
  cport::SetDefaultPortListSource(&ports);
  cport::posix::PosixDeviceDriver driver;
  cport::SetDefaultDeviceDriver(&driver);

  ui::qt::QtToolkit toolkit;
  cport::SetDefaultMainThread(&toolkit.MainThread());

  cport::DeviceChangeHub hub;
  cport::SetDefaultDeviceChangeHub(&hub);
  cport::posix::PosixDeviceChanges changes(hub);
  driver.SetHangupListener(changes.HangupListener());

  // The window and everything it owns are gone when this returns, before
  // the services they used.
  const int exitCode = app::RunApplication(toolkit, fileSystem, &driver);

  driver.SetHangupListener({});
  cport::SetDefaultDeviceChangeHub(nullptr);
  cport::SetDefaultMainThread(nullptr);
  cport::SetDefaultDeviceDriver(nullptr);
  cport::SetDefaultPortListSource(nullptr);
  return exitCode;
}
