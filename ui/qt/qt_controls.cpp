// Labels, drop-down lists, edits, buttons and the etched line on Qt widgets.
#include "ui/qt/qt_controls.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <climits>

namespace ui::qt {

namespace {

QString ToQ(const std::string& text) { return QString::fromStdString(text); }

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

void MakeLabelLike(QLabel& label) {
  label.setTextFormat(Qt::PlainText);
  label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label.setContentsMargins(0, 0, 0, 0);
  label.setMargin(0);
}

}  // namespace

// ----------------------------------------------------------------- label

QtLabel::QtLabel(QtForm& form) : ControlOn(form, new QLabel(form.Widget())) {
  label_ = static_cast<QLabel*>(widget_);
  MakeLabelLike(*label_);
}

QtLabel::~QtLabel() = default;

void QtLabel::ApplyText(const std::string& text) { label_->setText(ToQ(text)); }

// What the label's own size hint gives for the text, without setting it: for
// plain text with no frame, margin or indent, one layout of the text in the
// label's font. The hint itself lays the text out three times, at every
// display of a streaming count.
std::optional<Size> QtLabel::MeasureText(const std::string& text) const {
  const QRect box = QFontMetrics(label_->font())
                        .boundingRect(0, 0, 2000, 2000,
                                      Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs, ToQ(text));
  return Size{box.width(), box.height()};
}

// -------------------------------------------------------------- combo box

QtComboBox::QtComboBox(QtForm& form) : ControlOn(form, new QComboBox(form.Widget())) {
  combo_ = static_cast<QComboBox*>(widget_);
  combo_->setEditable(false);
  combo_->setInsertPolicy(QComboBox::InsertAtBottom);
  QObject::connect(combo_, &QComboBox::currentIndexChanged, combo_,
                   [this](int index) { Picked(index); });
}

void QtComboBox::ApplyAdd(const std::string& text, int data) {
  combo_->addItem(ToQ(text), data);
  combo_->setItemData(combo_->count() - 1, QSize(0, ItemHeight()), Qt::SizeHintRole);
  // Qt selects the first item of a non-editable list on its own; the list
  // keeps its selection.
  if (combo_->currentIndex() != ItemIndex()) combo_->setCurrentIndex(ItemIndex());
}

void QtComboBox::ApplyClear() { combo_->clear(); }
void QtComboBox::ApplyItemIndex(int index) { combo_->setCurrentIndex(index); }

void QtComboBox::ApplyItemHeight(int pixels) {
  for (int i = 0; i < combo_->count(); ++i)
    combo_->setItemData(i, QSize(0, pixels), Qt::SizeHintRole);
}

// ------------------------------------------------------------------- edit

QtEdit::QtEdit(QtForm& form) : ControlOn(form, new QLineEdit(form.Widget())) {
  edit_ = static_cast<QLineEdit*>(widget_);
  edit_->setMaxLength(INT_MAX);  // Qt's default cuts at 32767 characters
}

void QtEdit::ApplyText(const std::string& text) { edit_->setText(ToQ(text)); }
std::string QtEdit::NativeText() const { return edit_->text().toStdString(); }

// ---------------------------------------------------------------- buttons

namespace {

QPushButton* PushButtonOf(QWidget* widget) {
  auto* button = static_cast<QPushButton*>(widget);
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

}  // namespace

QtButton::QtButton(QtForm& form) : ControlOn(form, new QPushButton(form.Widget())) {
  button_ = PushButtonOf(widget_);
  QObject::connect(button_, &QPushButton::clicked, button_, [this] { Clicked(); });
}

void QtButton::ApplyCaption(const std::string& caption) { button_->setText(ToQ(caption)); }

QtBitmapButton::QtBitmapButton(QtForm& form) : ControlOn(form, new QPushButton(form.Widget())) {
  button_ = PushButtonOf(widget_);
  QObject::connect(button_, &QPushButton::clicked, button_, [this] { Clicked(); });
}

void QtBitmapButton::ApplyPicture(const Picture& shown) {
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

QtBevel::QtBevel(QtForm& form) : ControlOn(form, new EtchedLine(form.Widget())) {}

}  // namespace ui::qt
