// The controls of a form: their state and rules, kept once for every
// backend. A backend derives each kind and implements its apply hooks (push
// a property into the native control, measure a text) and reports its
// native events (a click, a pick from the list); it keeps no state of its
// own.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/display_throttle.h"
#include "ui/picture.h"
#include "ui/timer.h"

namespace ui {

class Form;

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// Which edges of its form a control keeps its distance to when the form's
// client area changes size. Left and right together stretch it.
enum Anchor : unsigned {
  AnchorLeft = 1u << 0,
  AnchorTop = 1u << 1,
  AnchorRight = 1u << 2,
  AnchorBottom = 1u << 3,
};
using Anchors = unsigned;

class Control {
 public:
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // A name for finding the control in tests and diagnostics.
  void SetName(std::string name) { name_ = std::move(name); }
  std::string Name() const { return name_; }

  // In client coordinates of the form.
  void SetBounds(const Rect& bounds);
  Rect Bounds() const;

  // Default: left and top. The distances kept are those at the time of the
  // call (or of a later SetBounds).
  void SetAnchors(Anchors anchors);
  Anchors GetAnchors() const { return anchors_; }

  // Position in the keyboard focus chain; -1 (the default): not in it.
  void SetTabOrder(int order);
  int TabOrder() const { return tabOrder_; }

  // Default: enabled.
  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }

  // Whether the control can take the keyboard focus at all.
  bool Focusable() const { return focusable_; }

 protected:
  Control(Form& form, bool focusable);

  Form& OwnerForm() const { return form_; }
  // Runs a handler of the control (guarded); a copy, since the handler may
  // replace itself while it runs.
  void Guard(Handler handler) const;
  // The size follows something else than the bounds given (an auto-sized
  // label's text): measured anew when the bounds are next asked for.
  void SizeChanged() { sizeStale_ = true; }

  // ---- apply hooks
  virtual void ApplyBounds(const Rect& bounds) = 0;
  virtual void ApplyEnabled(bool enabled) = 0;
  // Whether Tab stops at the control (focusable, with a tab order).
  virtual void ApplyTabStop(bool /*tabStop*/) {}
  // The size the control gives itself; nothing: the bounds' own.
  virtual std::optional<Size> NaturalSize() const { return std::nullopt; }

 private:
  friend class Form;
  // The form's client area has its new size: follow the anchors.
  void FollowAnchors(int clientWidth, int clientHeight);
  // The form's font changed: a control sized by its text measures anew.
  void FontChanged();
  // The bounds are the base of the anchors from now on.
  void Rebase() const;

  Form& form_;
  const bool focusable_;
  std::string name_;
  mutable Rect bounds_;
  mutable bool sizeStale_ = true;
  Anchors anchors_ = AnchorLeft | AnchorTop;
  mutable Rect base_;
  mutable int baseWidth_ = 0;
  mutable int baseHeight_ = 0;
  int tabOrder_ = -1;
  bool enabled_ = true;
};

// Static text; never takes the focus.
class Label : public Control {
 public:
  ~Label() override;
  // The text reads back at once and an auto-sized label's bounds follow it
  // at once; the display (the native text and its repaint) follows as the
  // DisplayThrottle says, so that a count updated thousands of times a
  // second does not spend the UI thread on text layout and repaints.
  void SetText(std::string text);
  std::string Text() const { return text_; }
  // Default: on. The width and height follow the text; the left and top
  // edges stay. With auto-size off the bounds stay as set.
  void SetAutoSize(bool autoSize);
  bool AutoSize() const { return autoSize_; }

 protected:
  explicit Label(Form& form);
  // ---- apply hooks
  virtual void ApplyText(const std::string& text) = 0;
  // The size of `text` in the form's font; nothing when the backend has no
  // fonts (the label then keeps the bounds it was given).
  virtual std::optional<Size> MeasureText(const std::string& text) const = 0;

 private:
  std::optional<Size> NaturalSize() const override;
  void Display();

  std::string text_;
  bool autoSize_ = true;
  DisplayThrottle throttle_;
  std::unique_ptr<Timer> pending_;  // the deferred display, made on first use
};

// Drop-down list without free text entry. Each item carries an integer.
// Items stay in insertion order; adding does not change the selection.
class ComboBox : public Control {
 public:
  void Add(std::string text, int data);
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }
  std::string ItemText(int index) const;  // index in 0..Count()-1
  int ItemData(int index) const;          // index in 0..Count()-1
  // -1: nothing selected. An index outside the items selects nothing.
  int ItemIndex() const { return index_; }
  void SetItemIndex(int index);
  // The selected item's text, "" when nothing is selected.
  std::string Text() const { return index_ < 0 ? std::string() : ItemText(index_); }
  // Height of an item in the open list. Default: 13, a line of the
  // window's 8-point font.
  void SetItemHeight(int pixels);
  int ItemHeight() const { return itemHeight_; }

 protected:
  explicit ComboBox(Form& form) : Control(form, true) {}
  // The native event: the user picked an item (ignored while the layer
  // itself changes the native list, whose echo it would be).
  void Picked(int index);

  // ---- apply hooks; ItemIndex() and ItemHeight() hold the values the
  // native list is to show.
  virtual void ApplyAdd(const std::string& text, int data) = 0;
  virtual void ApplyClear() = 0;
  virtual void ApplyItemIndex(int index) = 0;
  virtual void ApplyItemHeight(int pixels) = 0;

 private:
  std::vector<std::pair<std::string, int>> items_;  // as given, byte for byte
  int index_ = -1;
  int itemHeight_ = 13;
  bool applying_ = false;
};

// Single-line text, no length limit.
class Edit : public Control {
 public:
  // Bytes that are not UTF-8 (a file name from another code page) cannot be
  // shown as they are; while the user leaves the text alone it reads back
  // byte for byte as it was set.
  void SetText(std::string text);
  std::string Text() const;

 protected:
  explicit Edit(Form& form) : Control(form, true) {}
  virtual void ApplyText(const std::string& text) = 0;
  // What the native control shows now, in UTF-8.
  virtual std::string NativeText() const = 0;

 private:
  std::string text_;   // as set
  std::string shown_;  // what the native control made of it
};

// Push button; neither the form's default nor its cancel button.
class Button : public Control {
 public:
  // "&" marks the access key.
  void SetCaption(std::string caption);
  std::string Caption() const { return caption_; }
  void SetOnClick(Handler handler) { onClick_ = std::move(handler); }

 protected:
  explicit Button(Form& form) : Control(form, true) {}
  // The native event: a click, which runs the handler (guarded) when the
  // button is enabled; whether it ran.
  bool Clicked();
  virtual void ApplyCaption(const std::string& caption) = 0;

 private:
  std::string caption_;
  Handler onClick_;
};

// Push button that shows a picture and no text. The colour of the picture's
// bottom-left pixel is transparent.
class BitmapButton : public Control {
 public:
  void SetPicture(const Picture& picture);
  Picture GetPicture() const { return picture_; }  // as given
  void SetOnClick(Handler handler) { onClick_ = std::move(handler); }

 protected:
  explicit BitmapButton(Form& form) : Control(form, true) {}
  bool Clicked();
  // The picture as shown: its transparent colour cleared.
  virtual void ApplyPicture(const Picture& shown) = 0;

 private:
  Picture picture_;
  Handler onClick_;
};

// An etched horizontal line along the top edge of its bounds.
class Bevel : public Control {
 protected:
  explicit Bevel(Form& form) : Control(form, false) {}
};

}  // namespace ui
