// File-open dialog: initial name, filter and the checks the options ask for.
#include "ui/qt/qt_open_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace ui::qt {

namespace {

// QFileDialog in AnyFile mode accepts a name in a missing folder and a
// write-protected target; the options refuse them here, with the dialog
// staying open.
class CheckingFileDialog : public QFileDialog {
 public:
  CheckingFileDialog(QWidget* parent, FileDialogOptions options)
      : QFileDialog(parent), options_(options) {}

  // Runs when the user confirms the selection. Returning without the base call keeps exec()
  // running, so the user can correct the name; only the base call closes the dialog.
  void accept() override {
    const QStringList files = selectedFiles();
    if (!files.isEmpty()) {
      const QFileInfo info(files.first());
      // A folder skips the checks, as confirming one is navigation and the base class deals with
      // it.
      if (!info.isDir()) {
        const QFileInfo folder(info.absolutePath());
        if ((options_ & OptionPathMustExist) && !folder.isDir()) {
          Refuse(QStringLiteral("%1\nDer Pfad existiert nicht.\nÜberprüfen Sie, ob der Pfad "
                                "richtig angegeben wurde.")
                     .arg(QDir::toNativeSeparators(info.absolutePath())));
          return;
        }
        // Two cases count as read-only: a target that exists but can't be written, and a folder
        // that exists but can't be written, even when the file is new. A missing folder is not
        // reported here; that is left to OptionPathMustExist.
        if ((options_ & OptionNoReadOnlyReturn) &&
            ((info.exists() && !info.isWritable()) || (folder.isDir() && !folder.isWritable()))) {
          Refuse(QStringLiteral("%1\nDie Datei ist schreibgeschützt oder liegt in einem "
                                "schreibgeschützten Ordner.\n"
                                "Verwenden Sie einen anderen Dateinamen.")
                     .arg(QDir::toNativeSeparators(info.absoluteFilePath())));
          return;
        }
      }
    }
    QFileDialog::accept();
  }

 private:
  void Refuse(const QString& text) { QMessageBox::warning(this, windowTitle(), text); }

  FileDialogOptions options_;
};

}  // namespace

// Parts are taken in pairs, description then patterns: the four parts of "Text|*.txt|All|*.*" are
// read at i = 0 and i = 2. A last part without a partner is dropped, so an empty filter, which
// splits into one empty part, gives an empty list.
QStringList QtNameFilters(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
      pattern = pattern.trimmed();
      // To Qt "*.*" demands a dot, which would hide a name such as README.
      if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
    }
    filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(QLatin1Char(' ')));
  }
  return filters;
}

std::optional<std::string> QtOpenDialog::Show(const OpenDialogSettings& settings) {
  const FileDialogOptions options = settings.options;
  CheckingFileDialog dialog(QApplication::activeWindow(), options);
  // Set before the other properties, as Qt expects the choice of dialog to be made first.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !(options & OptionOverwritePrompt));
  // The patterns behind each description stay out of sight, as the filter
  // names them only by their description.
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  // Qt's dialog has no "open read-only" check box: OptionHideReadOnly
  // holds by itself.
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // With ExistingFile the base accept() itself refuses a missing name; with AnyFile a new name
  // passes, subject to the checks in CheckingFileDialog.
  dialog.setFileMode((options & OptionFileMustExist) ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  dialog.setSizeGripEnabled(options & OptionEnableSizing);
  if (!settings.title.empty()) dialog.setWindowTitle(QString::fromStdString(settings.title));
  const QStringList filters = QtNameFilters(settings.filter);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);

  if (!settings.fileName.empty()) {
    // "/data/in/a.txt" opens the folder /data/in with a.txt as the name. If the folder is missing,
    // the dialog keeps its default folder but still offers the name.
    const QFileInfo initial(QString::fromStdString(settings.fileName));
    const QFileInfo folder(initial.absolutePath());
    if (folder.isDir()) dialog.setDirectory(folder.absoluteFilePath());
    dialog.selectFile(initial.fileName());
  }
  // This comes after the title, filters and name are set, so that the size being frozen is the one
  // that fits the finished dialog.
  if (!(options & OptionEnableSizing)) {
    dialog.adjustSize();
    dialog.setFixedSize(dialog.size());
  }
  // Cancelling gives nullopt, as does an empty selection below.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return QDir::toNativeSeparators(QFileInfo(files.first()).absoluteFilePath()).toStdString();
}

}  // namespace ui::qt
