// Program entry on Linux: Qt 6 for the window, the Linux platform for
// everything beneath it. The program takes no arguments.
#include <cstdio>

#include "app/program.h"
#include "platform/linux/linux_platform.h"
#include "ui/qt/qt_display_check.h"
#include "ui/qt/qt_toolkit.h"

int main() {
  if (!ui::qt::DisplayAvailable()) {
    std::fputs(
        "tessrin needs a graphical display and found none to use (DISPLAY, WAYLAND_DISPLAY); "
        "without one, try the demo in a virtual display with scripts/run.sh from the source tree, "
        "or record from the command line with tessrin-record\n",
        stderr);
    return 1;
  }
  ui::qt::QtToolkit toolkit;
  platform_linux::LinuxPlatform platform(&toolkit.MainThread());
  // The window and everything it owns are gone when this returns, before
  // the platform beneath them.
  return app::RunApplication(toolkit, platform.Files(), &platform.Driver());
}
