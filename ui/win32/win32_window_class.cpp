/*
 * Creates message-only windows and registers the window classes they and other callers need,
 * keeping the names already seen in a set behind a mutex.
 */
#include "ui/win32/win32_window_class.h"

#include <mutex>
#include <set>
#include <string>

namespace ui::win32 {

const wchar_t* WindowClass(const wchar_t* name, WNDPROC proc, HICON icon) {
  static std::mutex mutex;
  static std::set<std::wstring> registered;
  std::lock_guard lock(mutex);
  // Only the first call for a name registers it; a later call's proc and icon have no effect.
  if (registered.insert(name).second) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hIcon = icon;
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
  }
  return name;
}

HWND CreateMessageWindow(const wchar_t* name, WNDPROC proc) {
  return CreateWindowExW(0, WindowClass(name, proc), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

}  // namespace ui::win32
