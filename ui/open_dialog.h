// The file-open dialog: the settings it is given, kept once for every
// backend, which shows them with its own dialog.
#pragma once

#include <optional>
#include <string>

namespace ui {

enum FileDialogOption : unsigned {
  OptionHideReadOnly = 1u << 0,      // no "open read-only" check box
  OptionPathMustExist = 1u << 1,     // the folder of the name must exist
  OptionFileMustExist = 1u << 2,     // the file itself must exist
  OptionNoReadOnlyReturn = 1u << 3,  // refuse read-only files and write-protected folders
  OptionEnableSizing = 1u << 4,      // the user may resize the dialog
  OptionOverwritePrompt = 1u << 5,   // ask before an existing file is chosen
};
using FileDialogOptions = unsigned;

struct OpenDialogSettings {
  // The initial name; the dialog opens in its folder when it names one.
  std::string fileName;
  // "Description|pattern|Description|pattern...", patterns separated by ";".
  std::string filter;
  FileDialogOptions options = 0;
  // Empty: the platform's default title.
  std::string title;
};

// The modal file-open dialog. Without OptionFileMustExist a new name may be
// typed; without OptionOverwritePrompt nothing is asked about an existing
// file.
class OpenDialog {
 public:
  virtual ~OpenDialog() = default;
  OpenDialog(const OpenDialog&) = delete;
  OpenDialog& operator=(const OpenDialog&) = delete;

  // After a confirmed Execute: the chosen file's full path.
  void SetFileName(std::string name) { settings_.fileName = std::move(name); }
  std::string FileName() const { return settings_.fileName; }
  void SetFilter(std::string filter) { settings_.filter = std::move(filter); }
  void SetOptions(FileDialogOptions options) { settings_.options = options; }
  void SetTitle(std::string title) { settings_.title = std::move(title); }
  // Shows the dialog; true when the user confirmed a name.
  bool Execute();

 protected:
  OpenDialog() = default;
  // The backend's dialog, shown with `settings`: the full path of the name
  // the user confirmed, nothing when cancelled.
  virtual std::optional<std::string> Show(const OpenDialogSettings& settings) = 0;

 private:
  OpenDialogSettings settings_;
};

}  // namespace ui
