// The controls on Qt widgets. Each is created by its form, which owns it.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <memory>
#include <string>

#include "ui/qt/qt_form.h"
#include "ui/qt/qt_toolkit.h"
#include "ui/toolkit.h"

class QLabel;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace ui::qt {

// The Control part that every control shares, over its ControlCore.
template <class Interface>
class QtControl : public Interface {
 public:
  void SetName(std::string name) override { core_.name = std::move(name); }
  std::string Name() const override { return core_.name; }
  void SetBounds(const Rect& bounds) override { core_.SetBounds(bounds); }
  Rect Bounds() const override { return core_.Bounds(); }
  void SetAnchors(Anchors anchors) override { core_.SetAnchors(anchors); }
  Anchors GetAnchors() const override { return core_.anchors; }
  void SetTabOrder(int order) override { core_.SetTabOrder(order); }
  int TabOrder() const override { return core_.tabOrder; }
  void SetEnabled(bool enabled) override { core_.widget->setEnabled(enabled); }
  bool Enabled() const override { return core_.widget->isEnabled(); }

  ControlCore& Core() { return core_; }

 protected:
  QtControl(QtForm& form, QWidget* widget, bool focusable) : core_(form, widget, *this, focusable) {
    form.Register(core_);
  }
  void Guard(const Handler& handler) { core_.form.Toolkit().Guard(handler); }

  ControlCore core_;
};

class QtLabel : public QtControl<Label> {
 public:
  explicit QtLabel(QtForm& form);
  ~QtLabel() override;
  // An auto-sized label keeps the left and top edges given, and its size
  // follows the text.
  void SetBounds(const Rect& bounds) override;
  // Follows the latest text at once, also while its display is pending.
  Rect Bounds() const override;
  // The text reads back at once; the widget shows it at once when it
  // changes no faster than the screen refreshes, and ten times a second
  // while it changes faster, since a label updated thousands of times a
  // second (a byte count) would otherwise spend most of the UI thread on
  // text layout and repaints, and delay the hand-overs queued behind them.
  void SetText(std::string text) override;
  std::string Text() const override;
  void SetAutoSize(bool autoSize) override;
  bool AutoSize() const override { return autoSize_; }

 private:
  void Fit();
  void ShowText();
  QLabel* label_;
  mutable std::unique_ptr<QLabel> measure_;  // sizes a text not yet shown
  QTimer* frame_;          // pending display of the latest text
  QElapsedTimer shown_;    // since the widget last took a text
  bool streaming_ = false; // the text changed faster than a frame
  bool pending_ = false;   // text_ is not yet in the widget
  std::string text_;
  bool autoSize_ = true;
};

class QtComboBox : public QtControl<ComboBox> {
 public:
  explicit QtComboBox(QtForm& form);
  void Add(std::string text, int data) override;
  void Clear() override;
  int Count() const override;
  std::string ItemText(int index) const override;
  int ItemData(int index) const override;
  int ItemIndex() const override;
  void SetItemIndex(int index) override;
  std::string Text() const override;
  void SetItemHeight(int pixels) override;
  int ItemHeight() const override { return itemHeight_; }

 private:
  QComboBox* combo_;
  int itemHeight_ = 16;
};

class QtEdit : public QtControl<Edit> {
 public:
  explicit QtEdit(QtForm& form);
  void SetText(std::string text) override;
  std::string Text() const override;

 private:
  QLineEdit* edit_;
  std::string text_;  // as last set
  QString shown_;     // what the widget made of it
};

class QtButton : public QtControl<Button> {
 public:
  explicit QtButton(QtForm& form);
  void SetCaption(std::string caption) override;
  std::string Caption() const override;
  void SetOnClick(Handler handler) override { onClick_ = std::move(handler); }

 private:
  QPushButton* button_;
  Handler onClick_;
};

class QtBitmapButton : public QtControl<BitmapButton> {
 public:
  explicit QtBitmapButton(QtForm& form);
  void SetPicture(const Picture& picture) override;
  Picture GetPicture() const override { return picture_; }
  void SetOnClick(Handler handler) override { onClick_ = std::move(handler); }

 private:
  QPushButton* button_;
  Picture picture_;
  Handler onClick_;
};

class QtBevel : public QtControl<Bevel> {
 public:
  explicit QtBevel(QtForm& form);
};

}  // namespace ui::qt
