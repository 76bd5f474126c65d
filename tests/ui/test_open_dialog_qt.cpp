// The file-open dialog on Qt: opens in the folder of the initial name, takes
// a new name, refuses a name in a missing folder and stays open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include "support/qt_test_support.h"
#include "ui/qt/qt_open_dialog.h"
#include "ui/qt/qt_toolkit.h"

namespace {

using ui::qt::testing::SpinUntil;
using ui::qt::testing::WhenModal;

// Checks how filter strings become Qt name filters, and how the Qt open dialog accepts or refuses
// a file name. The dialog tests share a fixture that prepares a dialog on a temporary folder.
// Execute blocks until the dialog closes, so each test first installs a WhenModal callback that
// works the dialog from inside, and checks the result and FileName afterwards.
TEST(QtNameFilters, TurnDescriptionPatternPairsIntoQtFilters) {
  // Descriptions and patterns alternate between the bars. "*.*" has to become "*", because Qt's
  // wildcard would take the dot literally and hide names without one.
  EXPECT_EQ(ui::qt::QtNameFilters("Alle Dateien|*.*"), QStringList{"Alle Dateien (*)"});
  EXPECT_EQ(ui::qt::QtNameFilters("Logs|*.log;*.txt|Alle|*.*"),
            (QStringList{"Logs (*.log *.txt)", "Alle (*)"}));
  EXPECT_TRUE(ui::qt::QtNameFilters("").isEmpty());
}

struct DialogFixture : ::testing::Test {
  ui::qt::QtToolkit toolkit;
  QTemporaryDir folder;
  // Initialized from toolkit, so it must be declared after it; being destroyed in reverse order,
  // the dialog also goes first.
  std::unique_ptr<ui::OpenDialog> dialog = toolkit.CreateOpenDialog();
  const ui::FileDialogOptions options = ui::OptionHideReadOnly | ui::OptionPathMustExist |
                                        ui::OptionNoReadOnlyReturn | ui::OptionEnableSizing;
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    dialog->SetFilter("Alle Dateien|*.*");
    dialog->SetOptions(options);
    // The file itself is not created; the name serves to set the starting folder and to show later
    // whether a cancelled dialog kept it.
    dialog->SetFileName(folder.filePath("old.bin").toStdString());
  }
};

TEST_F(DialogFixture, OpensInTheFolderOfTheNameAndReturnsANewNamesFullPath) {
  QString shownFolder;
  WhenModal driver([&](QWidget* modal) {
    auto* fileDialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(fileDialog, nullptr);
    shownFolder = fileDialog->directory().absolutePath();
    fileDialog->selectFile(QDir(folder.path()).filePath("new.bin"));  // does not exist yet
    // QFileDialog declares accept() protected while QDialog has it public; the call is virtual, so
    // the file dialog's own checks still run.
    static_cast<QDialog*>(fileDialog)->accept();
  });
  EXPECT_TRUE(dialog->Execute());
  EXPECT_EQ(shownFolder, QDir(folder.path()).absolutePath());
  EXPECT_EQ(dialog->FileName(), QDir(folder.path()).filePath("new.bin").toStdString());
}

TEST_F(DialogFixture, ANameInAMissingFolderIsRefusedAndTheDialogStaysOpen) {
  const QString missing = QDir(folder.path()).filePath("missing/x.bin");
  QString warning;
  bool stayedOpen = false;
  WhenModal driver([&](QWidget* modal) {
    auto* fileDialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(fileDialog, nullptr);
    // Installed before accept(), which does not return until the warning box has been closed.
    WhenModal refusal([&](QWidget* box) {
      if (auto* message = qobject_cast<QMessageBox*>(box)) warning = message->text();
      QTest::keyClick(box, Qt::Key_Escape);
    });
    fileDialog->selectFile(missing);
    static_cast<QDialog*>(fileDialog)
        ->accept();  // its warning runs a loop of its own, answered above
    stayedOpen = fileDialog->isVisible();
    // The refused name left the dialog running, so it has to be cancelled here for Execute to
    // return, with false.
    fileDialog->reject();
  });
  EXPECT_FALSE(dialog->Execute());
  EXPECT_TRUE(driver.Fired());
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(warning.contains("existiert nicht")) << warning.toStdString();
  EXPECT_EQ(dialog->FileName(), folder.filePath("old.bin").toStdString());  // cancelled: unchanged
}

}  // namespace
