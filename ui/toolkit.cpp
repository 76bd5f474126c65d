// The backend-neutral services of the application object.
#include "ui/toolkit.h"

#include <cstdio>

namespace ui {

DialogResult Toolkit::ShowMessage(MessageKind kind, const std::string& text,
                                  MessageButtons buttons) {
  return MessageBox(AppMessage(kind, text, buttons));
}

void Toolkit::ShowException(std::exception_ptr error) {
  if (error) ShowException(ExceptionMessage(error));
}

void Toolkit::ShowException(const std::string& message) {
  MessageBox(ExceptionBox(Title(), message));
}

void Toolkit::Guard(const Handler& handler) noexcept {
  try {
    if (handler) handler();
  } catch (...) {
    try {
      ShowException(std::current_exception());
    } catch (...) {
      // The display itself failed (no screen, out of memory): nothing is
      // left to show it with, so the error goes to stderr.
      std::fputs("unhandled error in the exception display\n", stderr);
    }
  }
}

}  // namespace ui
