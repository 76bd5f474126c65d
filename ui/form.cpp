// The rules of a form's create and close handlers, for every backend.
#include "ui/toolkit.h"

namespace ui {

void Form::FireCreate() {
  if (onCreate_) toolkit_.Guard(onCreate_);
}

bool Form::QueryClose() {
  if (!onClose_) return true;
  bool canClose = true;
  bool failed = false;
  toolkit_.Guard([&] {
    try {
      onClose_(canClose);
    } catch (...) {
      failed = true;  // an error in the close handler keeps the form open
      throw;
    }
  });
  return canClose && !failed;
}

}  // namespace ui
