// A top-level window: its state and rules (client size, the frame's style,
// the font, the controls with their anchors, the tab chain, the active
// control, the create and close handlers), kept once for every backend. A
// backend creates the native window, implements the apply hooks and the
// control factories, and reports its native events (a resize, a close).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/timer.h"

namespace ui {

class Toolkit;

struct Font {
  std::string family;
  int points = 0;
  bool operator==(const Font&) const = default;
};

// Buttons of a form's title bar.
enum BorderIcon : unsigned {
  BorderSystemMenu = 1u << 0,  // the window menu and the close box
  BorderMinimize = 1u << 1,
  BorderMaximize = 1u << 2,
};
using BorderIcons = unsigned;

// What the close handler decides; it may refuse the close.
using CloseHandler = std::function<void(bool& canClose)>;

// It owns its controls; the references the Add* functions return live as
// long as the form. Controls are created in stacking order: a later one
// lies on top of an earlier one.
class Form {
 public:
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  void SetCaption(std::string caption);
  std::string Caption() const { return caption_; }

  void SetClientSize(int width, int height);
  int ClientWidth() const { return clientWidth_; }
  int ClientHeight() const { return clientHeight_; }

  // Screen position of the window's frame (its outer top-left corner), as
  // the window system has it (the user may move the window).
  virtual void SetFramePosition(int left, int top) = 0;
  virtual int FrameLeft() const = 0;
  virtual int FrameTop() const = 0;

  // A fixed-size form cannot be resized by the user. Default: resizable.
  void SetFixedSize(bool fixed);
  bool FixedSize() const { return fixedSize_; }

  // Default: system menu, minimize and maximize.
  void SetBorderIcons(BorderIcons icons);
  BorderIcons GetBorderIcons() const { return borderIcons_; }

  // The font of the form and, unless they set their own, its controls. A
  // family the system lacks falls back to the nearest one it has.
  void SetFont(const Font& font);
  Font GetFont() const { return font_; }

  Label& AddLabel() { return Adopt(MakeLabel()); }
  ComboBox& AddComboBox() { return Adopt(MakeComboBox()); }
  Edit& AddEdit() { return Adopt(MakeEdit()); }
  Button& AddButton() { return Adopt(MakeButton()); }
  BitmapButton& AddBitmapButton() { return Adopt(MakeBitmapButton()); }
  Bevel& AddBevel() { return Adopt(MakeBevel()); }

  // The controls in creation (= stacking) order.
  const std::vector<std::unique_ptr<Control>>& Controls() const { return controls_; }
  // The controls Tab stops at, in tab order (equal orders in creation
  // order): focusable ones with a tab order, enabled or not.
  std::vector<Control*> TabChain() const;
  // The next enabled control of the chain after (or before) `from`, round
  // the end; `from` nullptr or not in the chain: the first (or last).
  // nullptr when none is enabled.
  Control* NextInTabOrder(const Control* from, bool backwards) const;

  // The create handler; FireCreate runs it (guarded). The owner calls
  // FireCreate once, after the form and all its parts exist and before
  // the form is shown.
  void SetOnCreate(Handler handler) { onCreate_ = std::move(handler); }
  void FireCreate();

  // Runs whenever the form is about to close (by the user or by Close()).
  // It may set canClose to false; an exception escaping it is shown by the
  // standard exception display and also keeps the form open.
  void SetOnClose(CloseHandler handler) { onClose_ = std::move(handler); }

  virtual void Show() = 0;
  // Asks the form to close; returns whether it closed.
  virtual bool Close() = 0;
  virtual bool Visible() const = 0;

  // The control that has (or, before Show, will get) the keyboard focus.
  // Default: the first enabled control in tab order. nullptr: none.
  void SetActiveControl(Control* control);
  Control* ActiveControl() const;

 protected:
  // `font`: the platform's default font, which the form has until SetFont.
  Form(Toolkit& toolkit, Font font);

  // ---- native events
  // Whenever the form is about to close: runs the close handler; whether
  // the close may go on.
  bool QueryClose();
  // The client area has this size now (the user resized the window, or the
  // window system gave another size than asked).
  void ClientResized(int width, int height);
  // The control that is to get the focus when the form is shown.
  Control* FocusOnShow() const;

  // A steady clock in milliseconds, for the labels' display.
  virtual int64_t Milliseconds() const;

  // ---- apply hooks; the getters hold the values to apply.
  virtual void ApplyCaption() = 0;
  virtual void ApplyClientSize() = 0;
  virtual void ApplyFixedSize() = 0;
  virtual void ApplyBorderIcons() = 0;
  virtual void ApplyFont() = 0;
  // The tab chain changed (TabChain()).
  virtual void ApplyTabChain() {}
  // Moves the keyboard focus to `control` (the form is visible).
  virtual void ApplyFocus(Control& control) = 0;
  // The control that has the keyboard focus in the visible form; nullptr:
  // none of this form's.
  virtual Control* FocusedControl() const = 0;

  // ---- control factories
  virtual std::unique_ptr<Label> MakeLabel() = 0;
  virtual std::unique_ptr<ComboBox> MakeComboBox() = 0;
  virtual std::unique_ptr<Edit> MakeEdit() = 0;
  virtual std::unique_ptr<Button> MakeButton() = 0;
  virtual std::unique_ptr<BitmapButton> MakeBitmapButton() = 0;
  virtual std::unique_ptr<Bevel> MakeBevel() = 0;

 private:
  friend class Control;
  friend class Label;

  template <class T>
  T& Adopt(std::unique_ptr<T> control) {
    T& ref = *control;
    controls_.push_back(std::move(control));
    return ref;
  }
  void Layout();

  Toolkit& toolkit_;
  std::string caption_;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  bool fixedSize_ = false;
  BorderIcons borderIcons_ = BorderSystemMenu | BorderMinimize | BorderMaximize;
  Font font_;
  std::vector<std::unique_ptr<Control>> controls_;  // creation order
  Control* activeControl_ = nullptr;
  Handler onCreate_;
  CloseHandler onClose_;
};

}  // namespace ui
