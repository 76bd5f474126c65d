// A modal message box on QMessageBox.
#pragma once

#include "ui/message_box.h"

namespace ui::qt {

// Shows the box centred on the screen, modal to the whole application, and
// runs its loop (hand-overs, posts and timer ticks go on meanwhile).
DialogResult ShowMessageBox(const MessageBoxRequest& request);

}  // namespace ui::qt
