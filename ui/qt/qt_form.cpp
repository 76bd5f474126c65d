// Forms on Qt: window flags, exact client geometry, anchors and focus chain.
#include "ui/qt/qt_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "ui/anchors.h"
#include "ui/qt/qt_controls.h"
#include "ui/qt/qt_toolkit.h"

namespace ui::qt {

// ---------------------------------------------------------------- control

void ControlCore::SetBounds(const Rect& bounds) {
  // Negative sizes are clamped to 0 before they reach the widget.
  widget->setGeometry(bounds.left, bounds.top, std::max(0, bounds.width), std::max(0, bounds.height));
  // Ties the new bounds to the present client size; otherwise the next resize would put the
  // control back to where its old base leads.
  Rebase();
}

Rect ControlCore::Bounds() const {
  const QRect g = widget->geometry();
  return {g.x(), g.y(), g.width(), g.height()};
}

// The control does not move now. The new anchors count from its current bounds and the current
// client size.
void ControlCore::SetAnchors(Anchors value) {
  anchors = value;
  Rebase();
}

// Bounds and client size are taken as a pair, since ClientResized measures the change in size from
// this base. Call it after each deliberate change of position or size, not after a move made by
// the anchors.
void ControlCore::Rebase() {
  base = Bounds();
  baseWidth = form.ClientWidth();
  baseHeight = form.ClientHeight();
}

void ControlCore::SetTabOrder(int order) {
  // Every negative order becomes -1, which keeps the control out of the tab chain.
  tabOrder = order < 0 ? -1 : order;
  form.UpdateTabChain();
}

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
    : Form(toolkit), toolkit_(toolkit), widget_(std::make_unique<FormWidget>(*this)) {
  // Size and font start from what Qt gave the widget, so the getters answer before anything is
  // set.
  clientWidth_ = widget_->width();
  clientHeight_ = widget_->height();
  font_.family = widget_->font().family().toStdString();
  font_.points = static_cast<int>(std::lround(widget_->font().pointSizeF()));
  ApplyWindowFlags();
}

QtForm::~QtForm() {
  // The widgets go first, so that no signal reaches a control being destroyed.
  cores_.clear();
  // controls_ is destroyed after this body, when the Qt widgets are already gone, so a control's
  // destructor must not touch its widget.
  widget_.reset();
}

void QtForm::SetCaption(std::string caption) { widget_->setWindowTitle(QString::fromStdString(caption)); }
std::string QtForm::Caption() const { return widget_->windowTitle().toStdString(); }

void QtForm::SetClientSize(int width, int height) {
  const int oldWidth = clientWidth_;
  const int oldHeight = clientHeight_;
  clientWidth_ = std::max(0, width);
  clientHeight_ = std::max(0, height);
  ApplySize();
  // A hidden widget gets its resize event only when shown, so the controls are placed from here.
  // On a visible form the event may do the same work as well, harmlessly, because both start from
  // the same base.
  if (clientWidth_ != oldWidth || clientHeight_ != oldHeight) ClientResized(clientWidth_, clientHeight_);
}

void QtForm::ApplySize() {
  if (fixedSize_) {
    widget_->setFixedSize(clientWidth_, clientHeight_);
  } else {
    // setFixedSize pins minimum and maximum alike; both must be lifted first, or resize would be
    // held to the old fixed size.
    widget_->setMinimumSize(0, 0);
    widget_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    widget_->resize(clientWidth_, clientHeight_);
  }
}

// For a top-level widget, move() places the frame.
void QtForm::SetFramePosition(int left, int top) { widget_->move(left, top); }
int QtForm::FrameLeft() const { return widget_->pos().x(); }
int QtForm::FrameTop() const { return widget_->pos().y(); }

void QtForm::SetFixedSize(bool fixed) {
  fixedSize_ = fixed;
  ApplySize();
}

void QtForm::SetBorderIcons(BorderIcons icons) {
  borderIcons_ = icons;
  ApplyWindowFlags();
}

// Builds the whole set anew from borderIcons_, because setWindowFlags replaces all flags.
// CustomizeWindowHint switches off the default title bar hints, so only those added here apply.
void QtForm::ApplyWindowFlags() {
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (borderIcons_ & BorderSystemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (borderIcons_ & BorderMinimize) flags |= Qt::WindowMinimizeButtonHint;
  if (borderIcons_ & BorderMaximize) flags |= Qt::WindowMaximizeButtonHint;
  // Has to be read before the flags change, as the window counts as hidden afterwards.
  const bool visible = widget_->isVisible();
  widget_->setWindowFlags(flags);
  if (visible) widget_->show();  // changing the flags hides a window
}

namespace {

// The classic Windows dialog fonts are rarely installed on Linux, and the
// usual fallback (DejaVu Sans) is so much wider that labels sized for them
// run into their neighbours. Metric-compatible narrow faces come first.
void AddDialogFontSubstitutes() {
  // The static initialiser runs once per process, which suffices because Qt's substitution table
  // is shared by the whole application.
  static const bool added = [] {
    const QStringList narrow = {"Liberation Sans", "Arimo", "Arial", "Nimbus Sans", "Helvetica"};
    for (const char* family : {"MS Sans Serif", "Microsoft Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2"})
      QFont::insertSubstitutions(family, narrow);
    return true;
  }();
  (void)added;
}

}  // namespace

void QtForm::SetFont(const Font& font) {
  // Kept as requested, in points, so GetFont does not see the pixel conversion: 10 points are
  // stored as 10 but shown at 13 pixels (13.33 rounded).
  font_ = font;
  AddDialogFontSubstitutes();
  QFont qfont(QString::fromStdString(font.family));
  qfont.setStyleHint(QFont::SansSerif);  // the fallback for a family the system lacks
  // The layout is designed at 96 dots per inch: the font gets the pixel
  // height it has there (8 points -> 11 pixels), whatever the screen says.
  qfont.setPixelSize(std::max(1, static_cast<int>(std::lround(font.points * 96.0 / 72.0))));
  // Must come before the loop, since each label measures itself with the font it inherits from
  // this widget.
  widget_->setFont(qfont);
  // Auto-sized labels follow the new text metrics.
  for (const std::unique_ptr<Control>& control : controls_)
    if (auto* label = dynamic_cast<QtLabel*>(control.get())) label->SetAutoSize(label->AutoSize());
}

template <class T>
T& QtForm::Adopt(std::unique_ptr<T> control) {
  // Taken before the move empties the pointer. The control stays where it is on the heap, so the
  // reference holds while controls_ grows.
  T& ref = *control;
  control->Core().widget->show();  // visible with the form
  controls_.push_back(std::move(control));
  return ref;
}

Label& QtForm::AddLabel() { return Adopt(std::make_unique<QtLabel>(*this)); }
ComboBox& QtForm::AddComboBox() { return Adopt(std::make_unique<QtComboBox>(*this)); }
Edit& QtForm::AddEdit() { return Adopt(std::make_unique<QtEdit>(*this)); }
Button& QtForm::AddButton() { return Adopt(std::make_unique<QtButton>(*this)); }
BitmapButton& QtForm::AddBitmapButton() { return Adopt(std::make_unique<QtBitmapButton>(*this)); }
Bevel& QtForm::AddBevel() { return Adopt(std::make_unique<QtBevel>(*this)); }

// Runs from the control's constructor, before Adopt takes ownership, so only the core is used
// here. A focusable control can be clicked into at first but not tabbed to, matching its initial
// order of -1.
void QtForm::Register(ControlCore& core) {
  cores_.push_back(&core);
  core.widget->setFocusPolicy(core.focusable ? Qt::ClickFocus : Qt::NoFocus);
}

void QtForm::UpdateTabChain() {
  std::vector<ControlCore*> chain;
  for (ControlCore* core : cores_) {
    if (!core->focusable) continue;
    core->widget->setFocusPolicy(core->tabOrder >= 0 ? Qt::StrongFocus : Qt::ClickFocus);
    if (core->tabOrder >= 0) chain.push_back(core);
  }
  // Stable, so controls with equal orders keep their creation order: A=1, B=0, C=1 gives B, A, C.
  std::stable_sort(chain.begin(), chain.end(),
                   [](const ControlCore* a, const ControlCore* b) { return a->tabOrder < b->tabOrder; });
  // Linked pair by pair from the front, as each call puts the second widget right after the first.
  for (size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1]->widget, chain[i]->widget);
}

// The strict comparison lets the earliest created control win among equal orders. Disabled
// controls are passed over, which UpdateTabChain does not do.
Control* QtForm::FirstInTabOrder() const {
  const ControlCore* first = nullptr;
  for (const ControlCore* core : cores_)
    if (core->focusable && core->tabOrder >= 0 && core->widget->isEnabled() &&
        (first == nullptr || core->tabOrder < first->tabOrder))
      first = core;
  return first != nullptr ? &first->self : nullptr;
}

void QtForm::Show() {
  widget_->show();
  widget_->raise();
  widget_->activateWindow();
  // A control chosen through SetActiveControl goes before the tab order.
  Control* focus = activeControl_ != nullptr ? activeControl_ : FirstInTabOrder();
  if (QWidget* widget = focus != nullptr ? WidgetOf(*focus) : nullptr) widget->setFocus(Qt::OtherFocusReason);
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

// Sets the geometry directly, without Rebase, so each resize is worked out from the original base.
// Going from 300 to 400 pixels wide and back therefore adds up no rounding or clamping.
void QtForm::ClientResized(int width, int height) {
  clientWidth_ = width;
  clientHeight_ = height;
  for (ControlCore* core : cores_) {
    const Rect r = AnchoredBounds(core->base, core->baseWidth, core->baseHeight, core->anchors, width, height);
    core->widget->setGeometry(r.left, r.top, r.width, r.height);
  }
}

void QtForm::SetActiveControl(Control* control) {
  // Remembered even while the form is hidden; Show then gives it the focus.
  activeControl_ = control;
  QWidget* widget = control != nullptr ? WidgetOf(*control) : nullptr;
  if (widget != nullptr && widget_->isVisible()) widget->setFocus(Qt::OtherFocusReason);
}

Control* QtForm::ActiveControl() const {
  if (widget_->isVisible()) {
    // While visible, the widget holding the form's focus decides; if it belongs to no registered
    // control, the remembered choice or the tab order answers.
    const QWidget* focus = widget_->focusWidget();
    for (const ControlCore* core : cores_)
      if (core->widget == focus) return &core->self;
  }
  return activeControl_ != nullptr ? activeControl_ : FirstInTabOrder();
}

// Compares identity, so a control of another form yields null.
QWidget* QtForm::WidgetOf(Control& control) const {
  for (const ControlCore* core : cores_)
    if (&core->self == &control) return core->widget;
  return nullptr;
}

}  // namespace ui::qt
