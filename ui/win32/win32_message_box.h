// Modal message boxes on Win32: a small dialog of our own, built in memory,
// since MessageBox cannot caption its buttons "&Ja" and "&Nein" nor let
// Escape choose No.
#pragma once

#include "ui/message_box.h"

namespace ui::win32 {

// Shows `request` centred on the screen, owned by (and so on top of) the
// active window; runs its own modal loop until a button is chosen.
DialogResult ShowMessageBox(const MessageBoxRequest& request);

}  // namespace ui::win32
