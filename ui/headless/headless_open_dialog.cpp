// Scripted file-open dialog.
#include "ui/headless/headless_open_dialog.h"

#include "ui/headless/headless_toolkit.h"

namespace ui::headless {

bool HeadlessOpenDialog::Execute() {
  return toolkit_.RunFileDialog({fileName_, filter_, options_, title_, std::nullopt}, fileName_);
}

}  // namespace ui::headless
