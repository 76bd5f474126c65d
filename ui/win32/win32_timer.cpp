// The timer's countdown on SetTimer and KillTimer.
#include "ui/win32/win32_timer.h"

#include <stdexcept>

#include "ui/win32/win32_window_class.h"

namespace ui::win32 {

namespace {

constexpr UINT_PTR kTimerId = 1;

LRESULT CALLBACK TimerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_TIMER && wParam == kTimerId) {
    // The handler may destroy the timer: nothing touches it afterwards.
    if (auto* timer = reinterpret_cast<Win32Timer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
      timer->Tick();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

Win32Timer::Win32Timer(Toolkit& toolkit) : Timer(toolkit) {
  window_ = CreateMessageWindow(L"TessrinTimer", TimerProc);
  if (window_ == nullptr) throw std::runtime_error("the timer's window cannot be created");
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32Timer::~Win32Timer() {
  KillTimer(window_, kTimerId);
  DestroyWindow(window_);
}

// SetTimer on the same id starts its countdown anew.
void Win32Timer::Restart() {
  if (Running()) {
    SetTimer(window_, kTimerId, static_cast<UINT>(Interval()), nullptr);
  } else {
    KillTimer(window_, kTimerId);
  }
}

}  // namespace ui::win32
