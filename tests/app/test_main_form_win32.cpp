// The real main window in plain Win32 (under Wine in this build): the
// designed geometry of the form and of every control as the system reports
// it, the stacking and tab order, the font, the browse button's picture, and
// a whole run through the real message loop that saves the settings file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/program.h"
#include "platform/sim/sim_driver.h"
#include "platform/win32/windows_api.h"
// After <windows.h>: BCM_GETIDEALSIZE.
#include <commctrl.h>
#include "support/app_fixture.h"
#include "support/win32_window_fixture.h"
#include "ui/win32/win32_timer.h"
#include "ui/win32/win32_toolkit.h"

namespace {

using app::test::ClientRectOf;
using app::test::Window;

class MainFormWin32 : public app::test::MainWindowWin32Test {
 protected:
  // A key pressed on the control that has the focus.
  void Press(WPARAM key) {
    PostMessageW(GetFocus(), WM_KEYDOWN, key, 0);
    PostMessageW(GetFocus(), WM_KEYUP, key, 0);
    Pump();
  }
};

TEST_F(MainFormWin32, OpensWithTheDesignedGeometry) {
  app::TfrmMain window(toolkit_, files_, &driver_);
  window.Form().Show();
  Pump();
  HWND form = Window(window.Form());
  ASSERT_NE(form, nullptr);
  // Measured with the themed controls (common controls 6) that the
  // program's manifest asks for: only their buttons know BCM_GETIDEALSIZE.
  SIZE ideal{};
  EXPECT_TRUE(
      SendMessageW(Window(window.Button1), BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)));

  EXPECT_TRUE(IsWindowVisible(form));
  wchar_t caption[64] = {};
  GetWindowTextW(form, caption, 64);
  EXPECT_STREQ(caption, L"Tessrin");
  RECT client;
  GetClientRect(form, &client);
  EXPECT_EQ(client.right, 353);
  EXPECT_EQ(client.bottom, 113);
  RECT frame;
  GetWindowRect(form, &frame);
  EXPECT_EQ(frame.left, 192);
  EXPECT_EQ(frame.top, 107);
  const LONG_PTR style = GetWindowLongPtrW(form, GWL_STYLE);
  EXPECT_FALSE(style & WS_THICKFRAME) << "a fixed single border";
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_TRUE(style & WS_SYSMENU);

  const struct {
    ui::Control* control;
    RECT bounds;
    bool sizeFromText;  // a label sizes itself to its text in the real font
    bool tabStop;
  } expected[] = {
      {&window.Label1, {4, 8, 26, 21}, true, false},
      {&window.Label2, {4, 32, 50, 45}, true, false},
      {&window.Label3, {4, 56, 32, 69}, true, false},
      {&window.Bevel1, {4, 76, 349, 78}, false, false},
      {&window.Label4, {4, 88, 61, 101}, true, false},
      {&window.Label5, {68, 88, 103, 101}, true, false},
      {&window.ComboBox1, {68, 4, 321, 25}, false, true},
      {&window.ComboBox2, {68, 28, 321, 49}, false, true},
      {&window.Edit1, {68, 52, 321, 73}, false, true},
      {&window.BitBtn1, {324, 52, 349, 73}, false, true},
      {&window.Button1, {276, 84, 349, 109}, false, true},
  };
  for (const auto& c : expected) {
    SCOPED_TRACE(c.control->Name());
    HWND hwnd = Window(*c.control);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(GetParent(hwnd), form);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    const RECT r = ClientRectOf(hwnd);
    EXPECT_EQ(r.left, c.bounds.left);
    EXPECT_EQ(r.top, c.bounds.top);
    if (c.sizeFromText) {
      EXPECT_GT(r.right - r.left, 0);
      EXPECT_GT(r.bottom - r.top, 0);
    } else {
      EXPECT_EQ(r.right, c.bounds.right);
      EXPECT_EQ(r.bottom, c.bounds.bottom);
    }
    EXPECT_EQ((GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_TABSTOP) != 0, c.tabStop);

    // The form's font on every control with text: 8 points at 96 dots per
    // inch. (An etched line keeps no font.)
    if (c.control == &window.Bevel1) continue;
    LOGFONTW font{};
    ASSERT_NE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)), sizeof font,
                         &font),
              0);
    EXPECT_STREQ(font.lfFaceName, L"MS Sans Serif");
    EXPECT_EQ(font.lfHeight, -11);
  }
  // Drop-down lists without free text.
  EXPECT_EQ(GetWindowLongPtrW(Window(window.ComboBox1), GWL_STYLE) & 3, CBS_DROPDOWNLIST);
  EXPECT_EQ(window.ComboBox1.Text(), "COM5");
  EXPECT_EQ(window.ComboBox2.Text(), "19200");
  EXPECT_EQ(GetFocus(), Window(window.ComboBox1));
  EXPECT_EQ(window.Form().ActiveControl(), &window.ComboBox1);

  // A later control lies on top: the topmost child is the last one made,
  // and going down the stack walks the creation order backwards.
  std::vector<HWND> stack;
  for (HWND h = GetWindow(form, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
    stack.push_back(h);
  const std::vector<HWND> created = {
      Window(window.Button1),   Window(window.BitBtn1),   Window(window.Edit1),
      Window(window.ComboBox2), Window(window.ComboBox1), Window(window.Label5),
      Window(window.Label4),    Window(window.Bevel1),    Window(window.Label3),
      Window(window.Label2),    Window(window.Label1)};
  EXPECT_EQ(stack, created);
}

TEST_F(MainFormWin32, TabWalksTheTabOrderAndSkipsDisabledControls) {
  app::TfrmMain window(toolkit_, files_, &driver_);
  window.Form().Show();
  Pump();
  const std::vector<ui::Control*> order = {&window.ComboBox2, &window.Edit1, &window.BitBtn1,
                                           &window.Button1, &window.ComboBox1};
  for (ui::Control* next : order) {
    Press(VK_TAB);
    EXPECT_EQ(GetFocus(), Window(*next)) << next->Name();
  }
  // Shift+Tab goes back.
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_SHIFT] = 0x80;
  SetKeyboardState(keys);
  Press(VK_TAB);
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
  EXPECT_EQ(GetFocus(), Window(window.Button1));

  // A recording locks these; the focus never stays on a disabled control.
  window.ComboBox1.SetEnabled(false);
  window.Edit1.SetEnabled(false);
  Press(VK_TAB);
  EXPECT_EQ(GetFocus(), Window(window.ComboBox2));
  window.ComboBox2.SetEnabled(false);
  EXPECT_EQ(GetFocus(), Window(window.BitBtn1));
}

TEST_F(MainFormWin32, TheBrowseButtonShowsTheFolderWithATransparentBackground) {
  app::TfrmMain window(toolkit_, files_, &driver_);
  HWND button = Window(window.BitBtn1);
  EXPECT_TRUE(GetWindowLongPtrW(button, GWL_STYLE) & BS_ICON);
  auto icon = reinterpret_cast<HICON>(SendMessageW(button, BM_GETIMAGE, IMAGE_ICON, 0));
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BITMAP colour{};
  GetObjectW(info.hbmColor, sizeof colour, &colour);
  EXPECT_EQ(colour.bmWidth, 16);
  EXPECT_EQ(colour.bmHeight, 16);
  // The mask: 1 (transparent) where the picture has its background colour,
  // 0 on the folder.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, info.hbmMask);
  const ui::Picture picture = window.BitBtn1.GetPicture();
  const uint32_t background = picture.At(0, 15);
  int transparent = 0, opaque = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool masked = GetPixel(dc, x, y) != RGB(0, 0, 0);
      EXPECT_EQ(masked, picture.At(x, y) == background) << x << "," << y;
      (masked ? transparent : opaque)++;
    }
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  EXPECT_GT(transparent, 0);
  EXPECT_GT(opaque, 0);
}

TEST_F(MainFormWin32, RunsUntilClosedAndSavesTheSettings) {
  app::TfrmMain window(toolkit_, files_, &driver_);
  window.ComboBox1.SetItemIndex(1);
  window.Edit1.SetText("C:\\Daten\\log.bin");
  // The close comes from the running loop, as the user's would.
  ui::win32::Win32Timer closer(toolkit_);
  closer.SetInterval(1);
  bool closed = false;
  closer.SetOnTimer([&] {
    closer.SetEnabled(false);
    PostMessageW(Window(window.Form()), WM_CLOSE, 0, 0);
    closed = true;
  });
  EXPECT_EQ(toolkit_.Run(window.Form()), 0);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(window.Form().Visible());
  EXPECT_EQ(app::test::ReadWholeFile(app::test::JoinPath(folder_.Path(), "Tessrin.ini")),
            "[General]\r\nPort=COM6\r\nBaudrate=19200\r\nFilename=C:\\Daten\\log.bin\r\n");
}

}  // namespace
