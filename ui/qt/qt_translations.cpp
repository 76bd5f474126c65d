/*
 * Loads Qt's own "qtbase" texts for a locale and installs them in the application, first removing
 * those of an earlier call, even if the new ones then fail to load.
 */
#include "ui/qt/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace ui::qt {

bool InstallQtTranslations(const QLocale& locale) {
  // The application owns the translator as its parent; when it deletes it, the QPointer turns null
  // and a later call does not delete it again.
  static QPointer<QTranslator> installed;
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
  }
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  installed = translator;
  return true;
}

}  // namespace ui::qt
