// The timer's countdown on SetTimer, on a hidden window of its own, so that
// its tick comes as WM_TIMER through whichever loop the UI thread runs,
// modal ones included. The shared rules touch it only when the period, the
// running state or the handler really change.
#pragma once

#include "platform/win32/windows_api.h"
#include "ui/timer.h"

namespace ui::win32 {

class Win32Timer : public Timer {
 public:
  explicit Win32Timer(Toolkit& toolkit);
  ~Win32Timer() override;

  // From the window's WM_TIMER.
  void Tick() { Fire(); }

 private:
  void Restart() override;

  HWND window_ = nullptr;
};

}  // namespace ui::win32
