// The file-open dialog on QFileDialog (Qt's own widget dialog, the same on
// every desktop).
#pragma once

#include <QStringList>
#include <string>

#include "ui/toolkit.h"

namespace ui::qt {

class QtOpenDialog : public OpenDialog {
 public:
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
  std::string fileName_;
  std::string filter_;
  std::string title_;
  FileDialogOptions options_ = 0;
};

// "Text|*.txt;*.log|All|*.*" as Qt name filters ("Text (*.txt *.log)",
// "All (*)"). "*.*" matches every name, as it does on Windows.
QStringList QtNameFilters(const std::string& filter);

}  // namespace ui::qt
