// Answering a Win32 message box as a user would, from inside its own modal
// loop: a thread timer finds the box once it is up, notes what it shows and
// posts the keys to its focused button (or to the box itself).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/windows_api.h"
#include "ui/message_box.h"
#include "ui/win32/win32_message_box.h"

namespace ui::win32::testing {

struct SeenBox {
  std::wstring caption;
  std::wstring text;
  std::vector<std::wstring> buttons;
  std::vector<RECT> buttonRects;  // in the box's client area
  std::wstring focused;
  bool icon = false;
  RECT iconRect{};
  RECT textRect{};
  RECT frame{};
  RECT client{};
};

// What the timer is to press, and what it saw of the box.
struct BoxDriver {
  BoxDriver(std::vector<UINT> m, std::vector<WPARAM> k)
      : messages(std::move(m)), keys(std::move(k)) {}
  std::vector<UINT> messages;  // posted to the box's focused button
  std::vector<WPARAM> keys;
  bool toBox = false;  // to the box itself instead
  SeenBox seen;
  bool pressed = false;
};

inline BoxDriver* gBoxDriver = nullptr;

inline BOOL CALLBACK FindBox(HWND hwnd, LPARAM out) {
  wchar_t cls[16] = {};
  GetClassNameW(hwnd, cls, 16);
  if (!IsWindowVisible(hwnd) || std::wstring(cls) != L"#32770") return TRUE;
  *reinterpret_cast<HWND*>(out) = hwnd;
  return FALSE;
}

inline std::wstring BoxTextOf(HWND hwnd) {
  wchar_t text[256] = {};
  GetWindowTextW(hwnd, text, 256);
  return text;
}

inline RECT RectInBox(HWND box, HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

inline void CALLBACK PressOnBox(HWND, UINT, UINT_PTR id, DWORD) {
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
  if (box == nullptr) return;  // not up yet: the timer comes again
  KillTimer(nullptr, id);
  BoxDriver& d = *gBoxDriver;
  d.seen.caption = BoxTextOf(box);
  GetWindowRect(box, &d.seen.frame);
  GetClientRect(box, &d.seen.client);
  HWND focus = nullptr;
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t cls[16] = {};
    GetClassNameW(child, cls, 16);
    const std::wstring kind = cls;
    if (_wcsicmp(kind.c_str(), L"Button") == 0) {
      d.seen.buttons.push_back(BoxTextOf(child));
      d.seen.buttonRects.push_back(RectInBox(box, child));
      if (focus == nullptr || (GetWindowLongPtrW(child, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON)
        focus = child;
    } else if (_wcsicmp(kind.c_str(), L"Static") == 0) {
      if (SendMessageW(child, STM_GETICON, 0, 0) != 0) {
        d.seen.icon = true;
        d.seen.iconRect = RectInBox(box, child);
      } else if (!BoxTextOf(child).empty()) {
        d.seen.text = BoxTextOf(child);
        d.seen.textRect = RectInBox(box, child);
      }
    }
  }
  // The focus lies on the default button; the keys go where the user's
  // would (not to whatever has the desktop's focus: other tests' windows
  // may hold it).
  d.seen.focused = BoxTextOf(focus);
  for (size_t i = 0; i < d.messages.size(); ++i)
    PostMessageW(d.toBox ? box : focus, d.messages[i], d.keys[i], 0);
  d.pressed = true;
}

// Shows the box and answers it as `driver` says; the box's answer.
inline DialogResult AnswerBox(const MessageBoxRequest& request, BoxDriver& driver) {
  gBoxDriver = &driver;
  EXPECT_NE(SetTimer(nullptr, 0, 1, PressOnBox), 0u);
  const DialogResult result = ShowMessageBox(request);
  gBoxDriver = nullptr;
  EXPECT_TRUE(driver.pressed);
  return result;
}

}  // namespace ui::win32::testing
