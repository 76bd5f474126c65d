// What the tests of the real Win32 main window share: the native windows
// behind the layer's form and controls, a control's place in its form's
// client area, and a fixture with the window's surroundings (a program
// folder, two ports, the in-memory driver) and the program's message loop.
#pragma once

#include <gtest/gtest.h>

#include "platform/sim/sim_driver.h"
#include "platform/win32/windows_api.h"
#include "app_fixture.h"
#include "tests/ui/support/win32_test_support.h"
#include "ui/win32/win32_toolkit.h"

namespace app::test {

inline HWND Window(ui::Form& form) { return static_cast<HWND>(ui::win32::NativeWindow(form)); }
inline HWND Window(ui::Control& control) {
  return static_cast<HWND>(ui::win32::NativeWindow(control));
}

// The window's rectangle in its parent's client coordinates.
inline RECT ClientRectOf(HWND hwnd) {
  RECT r;
  GetWindowRect(hwnd, &r);
  MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

class MainWindowWin32Test : public ::testing::Test {
 protected:
  // Runs what is queued for this thread as the program's loop does.
  void Pump() { ui::win32::testing::Pump(toolkit_); }

  TempFolder folder_;
  ProgramFolderFileSystem files_{JoinPath(folder_.Path(), "Tessrin.exe")};
  DefaultPortList ports_{{"COM5", "COM6"}};
  cport::sim::SimDriver driver_;
  ui::win32::Win32Toolkit toolkit_;
};

}  // namespace app::test
