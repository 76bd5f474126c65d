// Program entry on Linux: Qt 6 for the window, the Linux platform for
// everything beneath it. The program takes no arguments.
#include "app/program.h"
#include "platform/linux/linux_platform.h"
#include "ui/qt/qt_toolkit.h"

int main() {
  ui::qt::QtToolkit toolkit;
  app::posix::LinuxPlatform platform(&toolkit.MainThread());
  // The window and everything it owns are gone when this returns, before
  // the platform beneath them.
  return app::RunApplication(toolkit, platform.Files(), &platform.Driver());
}
