// The file-open dialog on QFileDialog (Qt's own widget dialog, the same on
// every desktop).
#pragma once

#include <QStringList>
#include <string>

#include "ui/open_dialog.h"

namespace ui::qt {

class QtOpenDialog : public OpenDialog {
 private:
  std::optional<std::string> Show(const OpenDialogSettings& settings) override;
};

// "Text|*.txt;*.log|All|*.*" as Qt name filters ("Text (*.txt *.log)",
// "All (*)"). "*.*" matches every name, as it does on Windows.
QStringList QtNameFilters(const std::string& filter);

}  // namespace ui::qt
