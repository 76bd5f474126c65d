// The file-open dialog on the system's common dialog (GetOpenFileNameW).
#pragma once

#include "ui/open_dialog.h"

namespace ui::win32 {

class Win32OpenDialog : public OpenDialog {
 private:
  std::optional<std::string> Show(const OpenDialogSettings& settings) override;
};

// The common dialog's flags for `options`.
unsigned long OpenFileFlags(FileDialogOptions options);

}  // namespace ui::win32
