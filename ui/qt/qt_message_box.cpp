// Message boxes: the given caption, icon and buttons; centred on the screen.
#include "ui/qt/qt_message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <map>

namespace ui::qt {

namespace {

// None, and any value outside the enum, falls out of the switch and gives a box without an icon.
QMessageBox::Icon ToQtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::Warning:
      return QMessageBox::Warning;
    case MessageIcon::Error:
      return QMessageBox::Critical;
    case MessageIcon::Question:
      return QMessageBox::Question;
    case MessageIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

// The role only tells Qt where to place the button in the platform's usual order; the answer
// itself comes from the map in ShowMessageBox, not from the role.
QMessageBox::ButtonRole RoleOf(DialogResult result) {
  switch (result) {
    case DialogResult::Ok:
      return QMessageBox::AcceptRole;
    case DialogResult::Yes:
      return QMessageBox::YesRole;
    case DialogResult::No:
      return QMessageBox::NoRole;
    case DialogResult::Cancel:
      return QMessageBox::RejectRole;
    case DialogResult::None:
      break;
  }
  return QMessageBox::ActionRole;
}

// Qt centres a box on its parent; the application's boxes sit in the
// middle of the screen, on top of the active window.
class CentredMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  // The base class runs first because it places the dialog by its parent; the move below then
  // overrides that position.
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    const QSize frame = frameGeometry().size();
    // Half of the spare space goes on each side: a 400 wide frame in a 1920 wide area starts 760
    // from its left edge. The area's own origin is added because a second screen, or one with a
    // panel at the left or top, does not start at 0.
    move(area.x() + (area.width() - frame.width()) / 2,
         area.y() + (area.height() - frame.height()) / 2);
  }
};

}  // namespace

DialogResult ShowMessageBox(const MessageBoxRequest& request) {
  CentredMessageBox box(QApplication::activeWindow());
  box.setWindowModality(Qt::ApplicationModal);
  box.setWindowTitle(QString::fromStdString(request.caption));
  box.setTextFormat(Qt::PlainText);  // the text is shown as it stands
  box.setText(QString::fromStdString(request.text));
  box.setIcon(ToQtIcon(request.icon));
  // Keyed by the widget, since clickedButton() hands back a pointer.
  std::map<QAbstractButton*, DialogResult> results;
  for (const MessageButton& button : request.buttons) {
    QPushButton* widget =
        box.addButton(QString::fromStdString(button.caption), RoleOf(button.result));
    results[widget] = button.result;
    if (button.result == request.defaultButton) box.setDefaultButton(widget);
    if (button.result == request.escapeButton) box.setEscapeButton(widget);
  }
  box.exec();
  // If no button was clicked, clickedButton() is null, which is no key in the map, and the answer
  // is None.
  const auto found = results.find(box.clickedButton());
  return found != results.end() ? found->second : DialogResult::None;
}

}  // namespace ui::qt
