// Scripted file-open dialog.
#include "ui/headless/headless_open_dialog.h"

#include "ui/headless/headless_toolkit.h"

namespace ui::headless {

std::optional<std::string> HeadlessOpenDialog::Show(const OpenDialogSettings& settings) {
  // The trailing nullopt is the record's chosen name, which RunFileDialog fills in once the script
  // has answered.
  return toolkit_.RunFileDialog(
      {settings.fileName, settings.filter, settings.options, settings.title, std::nullopt});
}

}  // namespace ui::headless
