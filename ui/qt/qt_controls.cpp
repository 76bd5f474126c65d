// Labels, drop-down lists, edits, buttons and the etched line on Qt widgets.
#include "ui/qt/qt_controls.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>
#include <climits>

namespace ui::qt {

namespace {

QString ToQ(const std::string& text) { return QString::fromStdString(text); }
std::string FromQ(const QString& text) { return text.toStdString(); }

// Two lines along the top edge, shadow above highlight: a groove cut into
// the dialog face.
class EtchedLine : public QWidget {
 public:
  explicit EtchedLine(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(0, 0, width() - 1, 0);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, 1, width() - 1, 1);
  }
};

}  // namespace

// ----------------------------------------------------------------- label

QtLabel::QtLabel(QtForm& form) : QtControl(form, new QLabel(form.Widget()), false) {
  label_ = static_cast<QLabel*>(core_.widget);
  label_->setTextFormat(Qt::PlainText);
  label_->setFocusPolicy(Qt::NoFocus);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label_->setContentsMargins(0, 0, 0, 0);
  label_->setMargin(0);
  frame_ = new QTimer(label_);  // goes with the widget
  frame_->setSingleShot(true);
  QObject::connect(frame_, &QTimer::timeout, label_, [this] { ShowText(); });
  Fit();
}

QtLabel::~QtLabel() = default;

void QtLabel::SetBounds(const Rect& bounds) {
  core_.SetBounds(bounds);
  Fit();
}

namespace {
// A text that changes no faster than the screen refreshes is shown at once.
constexpr int kFrameMs = 16;
// One that changes faster (a byte count while bytes stream in) is shown ten
// times a second: faster cannot be read anyway, and each display (layout
// now, a repaint soon after) runs between hand-overs, where it holds back
// the next arrival's.
constexpr int kStreamMs = 100;
// While a stream goes on, the first change after its period shows the text
// itself, so the GUI thread wakes for the arrivals only; the timer shows the
// last text of a stream that has ended.
constexpr int kStreamEndMs = 20;
}  // namespace

void QtLabel::SetText(std::string text) {
  text_ = std::move(text);
  const int period = streaming_ ? kStreamMs : kFrameMs;
  if (!shown_.isValid() || shown_.elapsed() >= period) {
    frame_->stop();
    streaming_ = false;
    ShowText();
    return;
  }
  streaming_ = true;
  pending_ = true;
  if (frame_->isActive()) return;  // the pending display takes the latest text
  frame_->start(kStreamMs + kStreamEndMs -
                static_cast<int>(std::min<qint64>(shown_.elapsed(), kStreamMs)));
}

void QtLabel::ShowText() {
  pending_ = false;
  label_->setText(ToQ(text_));
  Fit();
  shown_.start();
}

std::string QtLabel::Text() const { return text_; }

// Only the display is deferred, so the size is the one the pending text
// will take: measured on a hidden label of the same make, which lays the
// text out as the shown one will and never paints.
Rect QtLabel::Bounds() const {
  Rect bounds = core_.Bounds();
  if (!pending_ || !autoSize_) return bounds;
  if (!measure_) {
    measure_ = std::make_unique<QLabel>();
    measure_->setTextFormat(label_->textFormat());
    measure_->setAlignment(label_->alignment());
    measure_->setContentsMargins(label_->contentsMargins());
    measure_->setMargin(label_->margin());
  }
  measure_->setFont(label_->font());
  measure_->setText(ToQ(text_));
  const QSize hint = measure_->sizeHint();
  bounds.width = hint.width();
  bounds.height = hint.height();
  return bounds;
}

void QtLabel::SetAutoSize(bool autoSize) {
  autoSize_ = autoSize;
  Fit();
}

void QtLabel::Fit() {
  if (!autoSize_) return;
  const QSize hint = label_->sizeHint();
  label_->resize(hint);
  core_.Rebase();
}

// -------------------------------------------------------------- combo box

QtComboBox::QtComboBox(QtForm& form) : QtControl(form, new QComboBox(form.Widget()), true) {
  combo_ = static_cast<QComboBox*>(core_.widget);
  combo_->setEditable(false);
  combo_->setInsertPolicy(QComboBox::InsertAtBottom);
}

void QtComboBox::Add(std::string text, int data) {
  // Qt selects the first item of a non-editable list on its own; the list
  // keeps "nothing selected" until the program selects an item.
  const int selected = combo_->currentIndex();
  combo_->addItem(ToQ(text), data);
  combo_->setItemData(combo_->count() - 1, QSize(0, itemHeight_), Qt::SizeHintRole);
  if (combo_->currentIndex() != selected) combo_->setCurrentIndex(selected);
}

void QtComboBox::Clear() { combo_->clear(); }
int QtComboBox::Count() const { return combo_->count(); }
std::string QtComboBox::ItemText(int index) const { return FromQ(combo_->itemText(index)); }
int QtComboBox::ItemData(int index) const { return combo_->itemData(index).toInt(); }
int QtComboBox::ItemIndex() const { return combo_->currentIndex(); }

void QtComboBox::SetItemIndex(int index) {
  combo_->setCurrentIndex(index >= 0 && index < combo_->count() ? index : -1);
}

std::string QtComboBox::Text() const {
  const int index = combo_->currentIndex();
  return index < 0 ? std::string() : FromQ(combo_->itemText(index));
}

void QtComboBox::SetItemHeight(int pixels) {
  itemHeight_ = pixels;
  for (int i = 0; i < combo_->count(); ++i) combo_->setItemData(i, QSize(0, pixels), Qt::SizeHintRole);
}

// ------------------------------------------------------------------- edit

QtEdit::QtEdit(QtForm& form) : QtControl(form, new QLineEdit(form.Widget()), true) {
  edit_ = static_cast<QLineEdit*>(core_.widget);
  edit_->setMaxLength(INT_MAX);  // Qt's default cuts at 32767 characters
}

void QtEdit::SetText(std::string text) {
  text_ = std::move(text);
  edit_->setText(ToQ(text_));
  shown_ = edit_->text();
}

// Bytes that are not UTF-8 (a file name from another code page) cannot be
// shown as they are; as long as the user leaves the text alone it reads back
// byte for byte as it was set.
std::string QtEdit::Text() const {
  const QString shown = edit_->text();
  return shown == shown_ ? text_ : FromQ(shown);
}

// ---------------------------------------------------------------- buttons

QtButton::QtButton(QtForm& form) : QtControl(form, new QPushButton(form.Widget()), true) {
  button_ = static_cast<QPushButton*>(core_.widget);
  button_->setAutoDefault(false);
  button_->setDefault(false);
  QObject::connect(button_, &QPushButton::clicked, button_, [this] {
    if (onClick_) Guard(onClick_);
  });
}

void QtButton::SetCaption(std::string caption) { button_->setText(ToQ(caption)); }
std::string QtButton::Caption() const { return FromQ(button_->text()); }

QtBitmapButton::QtBitmapButton(QtForm& form) : QtControl(form, new QPushButton(form.Widget()), true) {
  button_ = static_cast<QPushButton*>(core_.widget);
  button_->setAutoDefault(false);
  button_->setDefault(false);
  QObject::connect(button_, &QPushButton::clicked, button_, [this] {
    if (onClick_) Guard(onClick_);
  });
}

void QtBitmapButton::SetPicture(const Picture& picture) {
  picture_ = picture;
  const Picture shown = WithBottomLeftTransparent(picture);
  if (!shown.Valid()) {
    button_->setIcon(QIcon());
    return;
  }
  QImage image(shown.width, shown.height, QImage::Format_ARGB32);
  for (int y = 0; y < shown.height; ++y)
    for (int x = 0; x < shown.width; ++x) image.setPixel(x, y, shown.At(x, y));
  button_->setIcon(QIcon(QPixmap::fromImage(image)));
  button_->setIconSize(QSize(shown.width, shown.height));
}

// ------------------------------------------------------------------ bevel

QtBevel::QtBevel(QtForm& form) : QtControl(form, new EtchedLine(form.Widget()), false) {
  core_.widget->setFocusPolicy(Qt::NoFocus);
}

}  // namespace ui::qt
