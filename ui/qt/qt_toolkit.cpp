// The application object on Qt.
#include "ui/qt/qt_toolkit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QLocale>

#include "ui/qt/qt_controls.h"
#include "ui/qt/qt_form.h"
#include "ui/qt/qt_message_box.h"
#include "ui/qt/qt_open_dialog.h"
#include "ui/qt/qt_timer.h"
#include "ui/qt/qt_translations.h"

namespace ui::qt {

namespace {
// QApplication keeps references to argc and argv for its whole life, so they are static data and
// not locals of the constructor.
int gArgc = 1;
char gArgv0[] = "tessrin";
char* gArgv[] = {gArgv0, nullptr};
}  // namespace

QtToolkit::QtToolkit() {
  // The application must exist before the translator, which becomes its child, and before the main
  // thread's receiver object.
  if (QApplication::instance() == nullptr)
    ownApplication_ = std::make_unique<QApplication>(gArgc, gArgv);
  // The loop ends when the main form closes, not with the last window.
  QApplication::setQuitOnLastWindowClosed(false);
  InstallQtTranslations(QLocale::system());
  mainThread_ =
      std::make_unique<QtMainThread>([this](std::exception_ptr error) { ShowException(error); });
}

QtToolkit::~QtToolkit() {
  // The queue and its receiver go while the application still exists. An application that was
  // found rather than created is not touched: ownApplication_ is then null.
  mainThread_.reset();
  ownApplication_.reset();
}

void QtToolkit::SetTitle(std::string title) { title_ = std::move(title); }
std::string QtToolkit::Title() const { return title_; }

void QtToolkit::SetIcon(std::string name) {
  const QString n = QString::fromStdString(name);
  QIcon icon;
  // Sizes absent from the resources are skipped, and the theme is asked only when none was found.
  // The name is kept in either case, so Icon() returns what was set.
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    const QString file = QStringLiteral(":/icons/%1/%2.png").arg(n).arg(size);
    if (QFile::exists(file)) icon.addFile(file, QSize(size, size));
  }
  if (icon.isNull()) icon = QIcon::fromTheme(n);
  QApplication::setWindowIcon(icon);
  icon_ = std::move(name);
}
std::string QtToolkit::Icon() const { return icon_; }

std::unique_ptr<Form> QtToolkit::CreateForm() { return std::make_unique<QtForm>(*this); }
std::unique_ptr<Timer> QtToolkit::CreateTimer() { return std::make_unique<QtTimer>(*this); }
std::unique_ptr<OpenDialog> QtToolkit::CreateOpenDialog() {
  return std::make_unique<QtOpenDialog>();
}

int QtToolkit::Run(Form& mainForm) {
  // A Terminate before Run is honoured here: the form is not shown. The flag is never cleared, so
  // later calls return at once too.
  if (terminated_) return exitCode_;
  runningForm_ = &mainForm;
  mainForm.Show();
  const int code = QApplication::exec();
  runningForm_ = nullptr;
  // The code given to Terminate wins over the loop's own: after Terminate(3), a main form that
  // closes as well and asks for exit(0) still leaves 3.
  return terminated_ ? exitCode_ : code;
}

void QtToolkit::Terminate(int exitCode) {
  terminated_ = true;
  exitCode_ = exitCode;
  if (runningForm_ != nullptr) QCoreApplication::exit(exitCode);
}

// Closing any other form leaves the loop running.
void QtToolkit::FormClosed(Form& form) {
  if (&form == runningForm_) QCoreApplication::exit(0);
}

DialogResult QtToolkit::MessageBox(const MessageBoxRequest& request) {
  return ShowMessageBox(request);
}

QWidget* NativeWidget(Form& form) {
  auto* qtForm = dynamic_cast<QtForm*>(&form);
  return qtForm != nullptr ? qtForm->Widget() : nullptr;
}

// Control and NativeControl are unrelated bases joined in ControlOn, so only a dynamic_cast can
// cross from one to the other.
QWidget* NativeWidget(Control& control) {
  auto* native = dynamic_cast<NativeControl*>(&control);
  return native != nullptr ? native->Widget() : nullptr;
}

}  // namespace ui::qt
