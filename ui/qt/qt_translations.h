// Qt's own texts (the file dialog's buttons, labels and title) in the
// user's language, as the desktop's own dialogs speak it.
#pragma once

class QLocale;

namespace ui::qt {

// Replaces the translation installed by an earlier call with Qt's
// translation for `locale`, from Qt's translations folder. False when there
// is none (an English or unknown locale, the translations not installed):
// Qt's texts are then English.
bool InstallQtTranslations(const QLocale& locale);

}  // namespace ui::qt
