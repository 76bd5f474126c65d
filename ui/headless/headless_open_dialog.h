// The file-open dialog of the headless toolkit: its settings read back, and
// Execute answers from the toolkit's script.
#pragma once

#include <string>

#include "ui/toolkit.h"

namespace ui::headless {

class HeadlessToolkit;

class HeadlessOpenDialog : public OpenDialog {
 public:
  explicit HeadlessOpenDialog(HeadlessToolkit& toolkit) : toolkit_(toolkit) {}
  void SetFileName(std::string name) override { fileName_ = std::move(name); }
  std::string FileName() const override { return fileName_; }
  void SetFilter(std::string filter) override { filter_ = std::move(filter); }
  std::string Filter() const override { return filter_; }
  void SetOptions(FileDialogOptions options) override { options_ = options; }
  FileDialogOptions Options() const override { return options_; }
  void SetTitle(std::string title) override { title_ = std::move(title); }
  std::string Title() const override { return title_; }
  bool Execute() override;

 private:
  HeadlessToolkit& toolkit_;
  std::string fileName_;
  std::string filter_;
  std::string title_;
  FileDialogOptions options_ = 0;
};

}  // namespace ui::headless
