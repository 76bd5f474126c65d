// Program entry on Linux: Qt 6 for the window, the Linux platform for
// everything beneath it. The program takes no arguments besides --help and
// --version, which answer without a display.
#include <cstdio>

#include "app/program.h"
#include "platform/linux/linux_platform.h"
#include "ui/qt/qt_display_check.h"
#include "ui/qt/qt_toolkit.h"

int main(int argc, char** argv) {
  if (const auto answer = app::InformationAnswer(
          argc, argv, "tessrin",
          "Usage: tessrin [--help | --version]\n"
          "Records everything a serial port receives into a file, in a window: pick the port,\n"
          "the baud rate and the file, then press Start. It needs a graphical display; without\n"
          "one, tessrin-record records from the command line.\n")) {
    std::fputs(answer->c_str(), stdout);
    return 0;
  }
  if (!ui::qt::DisplayAvailable()) {
    std::fputs(
        "tessrin needs a graphical display and found none to use (DISPLAY, WAYLAND_DISPLAY); "
        "without one, record from the command line with tessrin-record, which needs none\n",
        stderr);
    return 1;
  }
  ui::qt::QtToolkit toolkit;
  platform_linux::LinuxPlatform platform(&toolkit.MainThread());
  // The window and everything it owns are gone when this returns, before
  // the platform beneath them.
  return app::RunApplication(toolkit, platform.Files(), &platform.Driver());
}
