// The controls on Qt widgets. Each is created by its form, which owns it;
// the state and rules are the layer's, the widgets only show them.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "ui/qt/qt_form.h"
#include "ui/toolkit.h"

class QLabel;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace ui::qt {

// The widget behind a control of this backend (a child of the form widget,
// which owns it).
class NativeControl {
 public:
  virtual ~NativeControl() = default;
  QWidget* Widget() const { return widget_; }

 protected:
  explicit NativeControl(QWidget* widget) : widget_(widget) {}
  QWidget* const widget_;
};

// A control kind on its widget: the hooks every kind applies alike.
template <class Kind>
class ControlOn : public Kind, public NativeControl {
 protected:
  ControlOn(QtForm& form, QWidget* widget) : Kind(form), NativeControl(widget) {
    widget_->setFocusPolicy(this->Focusable() ? Qt::ClickFocus : Qt::NoFocus);
    widget_->show();  // visible with the form
  }

 private:
  void ApplyBounds(const Rect& b) override {
    widget_->setGeometry(b.left, b.top, b.width, b.height);
  }
  void ApplyEnabled(bool enabled) override { widget_->setEnabled(enabled); }
  void ApplyTabStop(bool tabStop) override {
    if (this->Focusable()) widget_->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
  }
};

class QtLabel : public ControlOn<Label> {
 public:
  explicit QtLabel(QtForm& form);
  ~QtLabel() override;

 private:
  void ApplyText(const std::string& text) override;
  std::optional<Size> MeasureText(const std::string& text) const override;

  QLabel* label_;
};

class QtComboBox : public ControlOn<ComboBox> {
 public:
  explicit QtComboBox(QtForm& form);

 private:
  void ApplyAdd(const std::string& text, int data) override;
  void ApplyClear() override;
  void ApplyItemIndex(int index) override;
  void ApplyItemHeight(int pixels) override;

  QComboBox* combo_;
};

class QtEdit : public ControlOn<Edit> {
 public:
  explicit QtEdit(QtForm& form);

 private:
  void ApplyText(const std::string& text) override;
  std::string NativeText() const override;

  QLineEdit* edit_;
};

class QtButton : public ControlOn<Button> {
 public:
  explicit QtButton(QtForm& form);

 private:
  void ApplyCaption(const std::string& caption) override;

  QPushButton* button_;
};

class QtBitmapButton : public ControlOn<BitmapButton> {
 public:
  explicit QtBitmapButton(QtForm& form);

 private:
  void ApplyPicture(const Picture& shown) override;

  QPushButton* button_;
};

class QtBevel : public ControlOn<Bevel> {
 public:
  explicit QtBevel(QtForm& form);
};

}  // namespace ui::qt
