// A form on Qt: a top-level QWidget whose client area is the widget itself,
// with the controls placed at absolute positions.
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "ui/toolkit.h"

namespace ui::qt {

class QtToolkit;
class QtForm;

// What a form keeps of each of its controls: the widget, and the bounds its
// anchors are measured from.
struct ControlCore {
  ControlCore(QtForm& form, QWidget* widget, Control& self, bool focusable)
      : form(form), widget(widget), self(self), focusable(focusable) {}

  void SetBounds(const Rect& bounds);
  Rect Bounds() const;
  void SetAnchors(Anchors value);
  void SetTabOrder(int order);
  // The widget changed its own size (an auto-sized label): measure anew.
  void Rebase();

  QtForm& form;
  QWidget* widget;  // owned by the form widget
  Control& self;
  const bool focusable;
  std::string name;
  Anchors anchors = AnchorLeft | AnchorTop;
  Rect base;
  int baseWidth = 0;
  int baseHeight = 0;
  int tabOrder = -1;
};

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

  void SetCaption(std::string caption) override;
  std::string Caption() const override;
  void SetClientSize(int width, int height) override;
  int ClientWidth() const override { return clientWidth_; }
  int ClientHeight() const override { return clientHeight_; }
  void SetFramePosition(int left, int top) override;
  int FrameLeft() const override;
  int FrameTop() const override;
  void SetFixedSize(bool fixed) override;
  bool FixedSize() const override { return fixedSize_; }
  void SetBorderIcons(BorderIcons icons) override;
  BorderIcons GetBorderIcons() const override { return borderIcons_; }
  void SetFont(const Font& font) override;
  Font GetFont() const override { return font_; }

  Label& AddLabel() override;
  ComboBox& AddComboBox() override;
  Edit& AddEdit() override;
  Button& AddButton() override;
  BitmapButton& AddBitmapButton() override;
  Bevel& AddBevel() override;

  void Show() override;
  bool Close() override;
  bool Visible() const override;

  void SetActiveControl(Control* control) override;
  Control* ActiveControl() const override;

  QtToolkit& Toolkit() { return toolkit_; }
  QWidget* Widget() { return widget_.get(); }
  QWidget* WidgetOf(Control& control) const;

  // From the form widget.
  using Form::QueryClose;  // whether the close may go on
  void Closed();
  void ClientResized(int width, int height);
  // From the controls.
  void Register(ControlCore& core);
  void UpdateTabChain();

 private:
  template <class T>
  T& Adopt(std::unique_ptr<T> control);
  void ApplyWindowFlags();
  void ApplySize();
  Control* FirstInTabOrder() const;

  QtToolkit& toolkit_;
  std::unique_ptr<FormWidget> widget_;
  std::vector<std::unique_ptr<Control>> controls_;  // creation order
  std::vector<ControlCore*> cores_;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  bool fixedSize_ = false;
  BorderIcons borderIcons_ = BorderSystemMenu | BorderMinimize | BorderMaximize;
  Font font_;
  Control* activeControl_ = nullptr;
};

}  // namespace ui::qt
