// Forms on Qt: window flags, exact client geometry, the focus chain.
#include "ui/qt/qt_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "ui/qt/qt_controls.h"
#include "ui/qt/qt_toolkit.h"

namespace ui::qt {

namespace {

// The platform's default font, as a top-level widget gets it.
Font DefaultFont() {
  const QFont font = QApplication::font();
  return {font.family().toStdString(), static_cast<int>(std::lround(font.pointSizeF()))};
}

// The classic Windows dialog fonts are rarely installed on Linux, and the
// usual fallback (DejaVu Sans) is so much wider that labels sized for them
// run into their neighbours. Metric-compatible narrow faces come first.
void AddDialogFontSubstitutes() {
  static const bool added = [] {
    const QStringList narrow = {"Liberation Sans", "Arimo", "Arial", "Nimbus Sans", "Helvetica"};
    for (const char* family :
         {"MS Sans Serif", "Microsoft Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2"})
      QFont::insertSubstitutions(family, narrow);
    return true;
  }();
  (void)added;
}

QWidget* WidgetOf(Control& control) {
  auto* native = dynamic_cast<NativeControl*>(&control);
  return native != nullptr ? native->Widget() : nullptr;
}

}  // namespace

// ------------------------------------------------------------ form widget

FormWidget::FormWidget(QtForm& form) : QWidget(nullptr), form_(form) {
  setAttribute(Qt::WA_QuitOnClose, false);  // Run decides when the loop ends
}

// Both the window's close box and QtForm::Close on a visible form arrive here. The toolkit hears
// of the close only once QueryClose has agreed.
void FormWidget::closeEvent(QCloseEvent* event) {
  if (!form_.QueryClose()) {
    event->ignore();
    return;
  }
  event->accept();
  form_.Closed();
}

void FormWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  form_.ClientResized(event->size().width(), event->size().height());
}

// ------------------------------------------------------------------- form

QtForm::QtForm(QtToolkit& toolkit)
    : Form(toolkit, DefaultFont()),
      toolkit_(toolkit),
      widget_(std::make_unique<FormWidget>(*this)) {
  ClientResized(widget_->width(), widget_->height());
  ApplyBorderIcons();
}

// The widgets go first, so that no signal reaches a control being destroyed.
QtForm::~QtForm() { widget_.reset(); }

void QtForm::ApplyCaption() { widget_->setWindowTitle(QString::fromStdString(Caption())); }

void QtForm::ApplyClientSize() {
  if (FixedSize()) {
    widget_->setFixedSize(ClientWidth(), ClientHeight());
  } else {
    widget_->setMinimumSize(0, 0);
    widget_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    widget_->resize(ClientWidth(), ClientHeight());
  }
}

// For a top-level widget, move() places the frame.
void QtForm::SetFramePosition(int left, int top) { widget_->move(left, top); }
int QtForm::FrameLeft() const { return widget_->pos().x(); }
int QtForm::FrameTop() const { return widget_->pos().y(); }

void QtForm::ApplyBorderIcons() {
  const BorderIcons icons = GetBorderIcons();
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (icons & BorderSystemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (icons & BorderMinimize) flags |= Qt::WindowMinimizeButtonHint;
  if (icons & BorderMaximize) flags |= Qt::WindowMaximizeButtonHint;
  const bool visible = widget_->isVisible();
  widget_->setWindowFlags(flags);
  if (visible) widget_->show();  // changing the flags hides a window
}

void QtForm::ApplyFont() {
  const Font font = GetFont();
  AddDialogFontSubstitutes();
  QFont qfont(QString::fromStdString(font.family));
  qfont.setStyleHint(QFont::SansSerif);  // the fallback for a family the system lacks
  // The layout is designed at 96 dots per inch: the font gets the pixel
  // height it has there (8 points -> 11 pixels), whatever the screen says.
  qfont.setPixelSize(std::max(1, static_cast<int>(std::lround(font.points * 96.0 / 72.0))));
  widget_->setFont(qfont);
}

std::unique_ptr<Label> QtForm::MakeLabel() { return std::make_unique<QtLabel>(*this); }
std::unique_ptr<ComboBox> QtForm::MakeComboBox() { return std::make_unique<QtComboBox>(*this); }
std::unique_ptr<Edit> QtForm::MakeEdit() { return std::make_unique<QtEdit>(*this); }
std::unique_ptr<Button> QtForm::MakeButton() { return std::make_unique<QtButton>(*this); }
std::unique_ptr<BitmapButton> QtForm::MakeBitmapButton() {
  return std::make_unique<QtBitmapButton>(*this);
}
std::unique_ptr<Bevel> QtForm::MakeBevel() { return std::make_unique<QtBevel>(*this); }

void QtForm::ApplyTabChain() {
  const std::vector<Control*> chain = TabChain();
  for (size_t i = 1; i < chain.size(); ++i)
    QWidget::setTabOrder(WidgetOf(*chain[i - 1]), WidgetOf(*chain[i]));
}

void QtForm::Show() {
  widget_->show();
  widget_->raise();
  widget_->activateWindow();
  if (Control* focus = FocusOnShow()) ApplyFocus(*focus);
}

bool QtForm::Close() {
  if (!widget_->isVisible()) {
    // A form that was never shown closes without a window event.
    if (!QueryClose()) return false;
    Closed();
    return true;
  }
  // Leads through closeEvent, so the result is false when QueryClose refuses.
  return widget_->close();
}

bool QtForm::Visible() const { return widget_->isVisible(); }

void QtForm::Closed() { toolkit_.FormClosed(*this); }

void QtForm::ApplyFocus(Control& control) {
  if (QWidget* widget = WidgetOf(control)) widget->setFocus(Qt::OtherFocusReason);
}

Control* QtForm::FocusedControl() const {
  const QWidget* focus = widget_->focusWidget();
  for (const std::unique_ptr<Control>& control : Controls())
    if (focus != nullptr && WidgetOf(*control) == focus) return control.get();
  return nullptr;
}

}  // namespace ui::qt
