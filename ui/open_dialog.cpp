/*
 * Runs the backend's dialog and stores a confirmed name; cancelling changes nothing.
 */
#include "ui/open_dialog.h"

namespace ui {

bool OpenDialog::Execute() {
  std::optional<std::string> chosen = Show(settings_);
  if (!chosen) return false;
  settings_.fileName = std::move(*chosen);
  return true;
}

}  // namespace ui
