// Window classes of this backend, registered once per process.
#pragma once

#include "platform/win32/windows_api.h"

namespace ui::win32 {

// Registers the class `name` with `proc` the first time (dialog face
// background, arrow cursor) and returns its atom's name.
const wchar_t* WindowClass(const wchar_t* name, WNDPROC proc, HICON icon = nullptr);

// A hidden message-only window of class `name`: it receives posted and sent
// messages, never the system's broadcasts, and needs no display.
HWND CreateMessageWindow(const wchar_t* name, WNDPROC proc);

}  // namespace ui::win32
