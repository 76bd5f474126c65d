// The file-open dialog of the headless toolkit: Execute records the settings
// and answers from the toolkit's script.
#pragma once

#include "ui/open_dialog.h"

namespace ui::headless {

class HeadlessToolkit;

class HeadlessOpenDialog : public OpenDialog {
 public:
  explicit HeadlessOpenDialog(HeadlessToolkit& toolkit) : toolkit_(toolkit) {}

 private:
  std::optional<std::string> Show(const OpenDialogSettings& settings) override;

  HeadlessToolkit& toolkit_;
};

}  // namespace ui::headless
