// Helpers of the Win32 window tests: running the thread's messages, as the
// program's loop does, until something holds.
#pragma once

#include <chrono>
#include <functional>

#include "platform/win32/windows_api.h"
#include "ui/win32/win32_toolkit.h"

namespace ui::win32::testing {

// Runs what is queued for this thread, through the forms' keyboard
// handling, as the program's loop does.
inline void Pump(Win32Toolkit& toolkit) {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (toolkit.PreTranslate(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Runs the thread's messages (through the forms' keyboard handling) until
// `done` holds; false after `timeout`. A worker may make `done` true
// without a message: it is looked at again every 10 ms.
inline bool PumpUntil(Win32Toolkit& toolkit, const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    Pump(toolkit);
  }
  return true;
}

}  // namespace ui::win32::testing
