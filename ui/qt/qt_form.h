// A form on Qt: a top-level QWidget whose client area is the widget itself,
// with the controls placed at absolute positions.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "ui/toolkit.h"

namespace ui::qt {

class QtToolkit;
class QtForm;

class FormWidget : public QWidget {
 public:
  explicit FormWidget(QtForm& form);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QtForm& form_;
};

class QtForm : public Form {
 public:
  explicit QtForm(QtToolkit& toolkit);
  ~QtForm() override;

  void SetFramePosition(int left, int top) override;
  int FrameLeft() const override;
  int FrameTop() const override;

  void Show() override;
  bool Close() override;
  bool Visible() const override;

  QtToolkit& Toolkit() { return toolkit_; }
  QWidget* Widget() { return widget_.get(); }

  // From the form widget.
  using Form::ClientResized;
  using Form::QueryClose;  // whether the close may go on
  void Closed();

 private:
  void ApplyCaption() override;
  void ApplyClientSize() override;
  void ApplyFixedSize() override { ApplyClientSize(); }
  void ApplyBorderIcons() override;
  void ApplyFont() override;
  void ApplyTabChain() override;
  void ApplyFocus(Control& control) override;
  Control* FocusedControl() const override;
  std::unique_ptr<Label> MakeLabel() override;
  std::unique_ptr<ComboBox> MakeComboBox() override;
  std::unique_ptr<Edit> MakeEdit() override;
  std::unique_ptr<Button> MakeButton() override;
  std::unique_ptr<BitmapButton> MakeBitmapButton() override;
  std::unique_ptr<Bevel> MakeBevel() override;

  QtToolkit& toolkit_;
  std::unique_ptr<FormWidget> widget_;
};

}  // namespace ui::qt
