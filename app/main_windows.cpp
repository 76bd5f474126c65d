// Program entry on Windows: the plain Win32 window, the Windows platform for
// everything beneath it. A GUI program (no console); it takes no arguments.
#include "app/program.h"
#include "platform/win32/windows_platform.h"
#include "ui/win32/win32_toolkit.h"

int main() {
  ui::win32::Win32Toolkit toolkit;
  platform_win32::WindowsPlatform platform(&toolkit.MainThread());
  // The window and everything it owns are gone when this returns, before
  // the platform beneath them.
  return app::RunApplication(toolkit, platform.Files(), &platform.Driver());
}
