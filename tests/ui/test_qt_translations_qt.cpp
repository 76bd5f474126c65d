// Qt's own texts follow the locale: the file dialog's title, labels and
// buttons read German under a German locale and English without one.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLocale>
#include <QPushButton>

#include "support/qt_test_support.h"
#include "ui/qt/qt_toolkit.h"
#include "ui/qt/qt_translations.h"

namespace {

using ui::qt::testing::WhenModal;

// Checks that the texts of Qt's file dialog follow the installed translation. For each locale in a
// table InstallQtTranslations runs first, then ShownByTheDialog opens a new dialog, copies its
// texts from inside the modal loop and cancels it. The copies are compared after the dialog has
// closed.
struct Texts {
  QString title, lookIn, accept, cancel;
};

// What the program's file dialog shows; it is cancelled at once.
Texts ShownByTheDialog(ui::qt::QtToolkit& toolkit) {
  Texts texts;
  std::unique_ptr<ui::OpenDialog> dialog = toolkit.CreateOpenDialog();
  dialog->SetFilter("Alle Dateien|*.*");
  dialog->SetOptions(ui::OptionHideReadOnly | ui::OptionPathMustExist | ui::OptionNoReadOnlyReturn);
  // Must be in place before Execute, which blocks; the texts are copied out because the widgets
  // are not at hand afterwards.
  WhenModal driver([&](QWidget* modal) {
    auto* fileDialog = qobject_cast<QFileDialog*>(modal);
    if (fileDialog == nullptr) return;
    texts.title = fileDialog->windowTitle();
    texts.lookIn = fileDialog->labelText(QFileDialog::LookIn);
    if (auto* box = fileDialog->findChild<QDialogButtonBox*>()) {
      for (QAbstractButton* b : box->buttons()) {
        // Buttons are told apart by role, since their order depends on the platform style and
        // their text is the very thing under test.
        const auto role = box->buttonRole(b);
        if (role == QDialogButtonBox::AcceptRole) texts.accept = b->text();
        if (role == QDialogButtonBox::RejectRole) texts.cancel = b->text();
      }
    }
    fileDialog->reject();
  });
  EXPECT_FALSE(dialog->Execute());
  EXPECT_TRUE(driver.Fired());
  return texts;
}

TEST(QtTranslations, TheFileDialogSpeaksTheLocalesLanguage) {
  ui::qt::QtToolkit toolkit;
  struct Case {
    QLocale locale;
    bool translated;
    Texts texts;
  };
  // The order matters: the C locale comes after the German ones, so its row also shows that an
  // installed translation is taken away again. Austria expects the same texts as Germany.
  const Case cases[] = {
      {QLocale(QLocale::German, QLocale::Germany),
       true,
       {"Öffnen", "Suchen in:", "&Öffnen", "Abbrechen"}},
      {QLocale(QLocale::German, QLocale::Austria),
       true,
       {"Öffnen", "Suchen in:", "&Öffnen", "Abbrechen"}},
      {QLocale::c(), false, {"Open", "Look in:", "&Open", "Cancel"}},
  };
  for (const Case& c : cases) {
    // Adds the locale's name, such as de_AT, to failures reported in this round of the loop.
    SCOPED_TRACE(c.locale.name().toStdString());
    EXPECT_EQ(ui::qt::InstallQtTranslations(c.locale), c.translated);
    // A new dialog each time, opened after the installation, so that its texts are built under the
    // locale of this row.
    const Texts shown = ShownByTheDialog(toolkit);
    EXPECT_EQ(shown.title, c.texts.title);
    EXPECT_EQ(shown.lookIn, c.texts.lookIn);
    EXPECT_EQ(shown.accept, c.texts.accept);
    EXPECT_EQ(shown.cancel, c.texts.cancel);
  }
}

}  // namespace
