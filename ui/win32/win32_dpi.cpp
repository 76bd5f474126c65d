// The screen's resolution on Win32.
#include "ui/win32/win32_dpi.h"

namespace ui::win32 {

int DpiOf(HWND hwnd) {
  // Looked up, not linked: Windows 7 and 8 lack it.
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow =
      reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void (*)()>(
          GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpiForWindow != nullptr && hwnd != nullptr)
    if (const UINT dpi = getDpiForWindow(hwnd); dpi != 0) return static_cast<int>(dpi);
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

Rect DpiScale::ToPixels(const Rect& r) const {
  const int left = ToPixels(r.left);
  const int top = ToPixels(r.top);
  return Rect{left, top, ToPixels(r.left + r.width) - left, ToPixels(r.top + r.height) - top};
}

}  // namespace ui::win32
