// Forms and controls in memory. Every setting reads back as set; clicks are
// made by the test (Click), and run as a user's click would: only on an
// enabled control, guarded.
//
// Without fonts there is no text to measure: an auto-sized label keeps the
// bounds it was given.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/toolkit.h"

namespace ui::headless {

class HeadlessToolkit;
class HeadlessForm;

// What the form needs of each of its controls, whatever its kind.
class HeadlessControlBase {
 public:
  virtual ~HeadlessControlBase() = default;
  // Whether the control can take the keyboard focus at all.
  virtual bool Focusable() const = 0;
  // Moves the control as its anchors say for a client area of this size.
  virtual void FollowAnchors(int clientWidth, int clientHeight) = 0;
  virtual Control& AsControl() = 0;
};

// The Control part that every headless control shares.
template <class Interface>
class HeadlessControl : public Interface, public HeadlessControlBase {
 public:
  void SetName(std::string name) override { name_ = std::move(name); }
  std::string Name() const override { return name_; }
  void SetBounds(const Rect& bounds) override;
  Rect Bounds() const override { return bounds_; }
  void SetAnchors(Anchors anchors) override;
  Anchors GetAnchors() const override { return anchors_; }
  void SetTabOrder(int order) override { tabOrder_ = order < 0 ? -1 : order; }
  int TabOrder() const override { return tabOrder_; }
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  bool Enabled() const override { return enabled_; }

  bool Focusable() const override { return focusable_; }
  void FollowAnchors(int clientWidth, int clientHeight) override;
  Control& AsControl() override { return *this; }

 protected:
  HeadlessControl(HeadlessForm& form, bool focusable);
  void Rebase();

  HeadlessForm& form_;
  const bool focusable_;
  std::string name_;
  Rect bounds_;
  Anchors anchors_ = AnchorLeft | AnchorTop;
  Rect base_;
  int baseWidth_ = 0;
  int baseHeight_ = 0;
  int tabOrder_ = -1;
  bool enabled_ = true;
};

class HeadlessLabel : public HeadlessControl<Label> {
 public:
  explicit HeadlessLabel(HeadlessForm& form) : HeadlessControl(form, false) {}
  void SetText(std::string text) override { text_ = std::move(text); }
  std::string Text() const override { return text_; }
  void SetAutoSize(bool autoSize) override { autoSize_ = autoSize; }
  bool AutoSize() const override { return autoSize_; }

 private:
  std::string text_;
  bool autoSize_ = true;
};

class HeadlessComboBox : public HeadlessControl<ComboBox> {
 public:
  explicit HeadlessComboBox(HeadlessForm& form) : HeadlessControl(form, true) {}
  void Add(std::string text, int data) override { items_.emplace_back(std::move(text), data); }
  void Clear() override;
  int Count() const override { return static_cast<int>(items_.size()); }
  std::string ItemText(int index) const override { return items_.at(static_cast<size_t>(index)).first; }
  int ItemData(int index) const override { return items_.at(static_cast<size_t>(index)).second; }
  int ItemIndex() const override { return index_; }
  void SetItemIndex(int index) override { index_ = index >= 0 && index < Count() ? index : -1; }
  std::string Text() const override { return index_ < 0 ? std::string() : ItemText(index_); }
  void SetItemHeight(int pixels) override { itemHeight_ = pixels; }
  int ItemHeight() const override { return itemHeight_; }

  // The user picks an item (only when enabled); whether it happened.
  bool Choose(int index);

 private:
  std::vector<std::pair<std::string, int>> items_;
  int index_ = -1;
  int itemHeight_ = 16;
};

class HeadlessEdit : public HeadlessControl<Edit> {
 public:
  explicit HeadlessEdit(HeadlessForm& form) : HeadlessControl(form, true) {}
  void SetText(std::string text) override { text_ = std::move(text); }
  std::string Text() const override { return text_; }

  // The user types into the control (only when enabled).
  bool Type(std::string text);

 private:
  std::string text_;
};

class HeadlessButton : public HeadlessControl<Button> {
 public:
  explicit HeadlessButton(HeadlessForm& form) : HeadlessControl(form, true) {}
  void SetCaption(std::string caption) override { caption_ = std::move(caption); }
  std::string Caption() const override { return caption_; }
  void SetOnClick(Handler handler) override { onClick_ = std::move(handler); }

  // A user's click: runs the handler (guarded) when the button is enabled;
  // whether it ran.
  bool Click();

 private:
  std::string caption_;
  Handler onClick_;
};

class HeadlessBitmapButton : public HeadlessControl<BitmapButton> {
 public:
  explicit HeadlessBitmapButton(HeadlessForm& form) : HeadlessControl(form, true) {}
  void SetPicture(const Picture& picture) override { picture_ = picture; }
  Picture GetPicture() const override { return picture_; }
  void SetOnClick(Handler handler) override { onClick_ = std::move(handler); }

  // The picture as the button shows it (its transparent colour cleared).
  Picture ShownPicture() const { return WithBottomLeftTransparent(picture_); }
  bool Click();

 private:
  Picture picture_;
  Handler onClick_;
};

class HeadlessBevel : public HeadlessControl<Bevel> {
 public:
  explicit HeadlessBevel(HeadlessForm& form) : HeadlessControl(form, false) {}
};

class HeadlessForm : public Form {
 public:
  explicit HeadlessForm(HeadlessToolkit& toolkit);
  ~HeadlessForm() override;

  void SetCaption(std::string caption) override { caption_ = std::move(caption); }
  std::string Caption() const override { return caption_; }
  void SetClientSize(int width, int height) override;
  int ClientWidth() const override { return clientWidth_; }
  int ClientHeight() const override { return clientHeight_; }
  void SetFramePosition(int left, int top) override;
  int FrameLeft() const override { return frameLeft_; }
  int FrameTop() const override { return frameTop_; }
  void SetFixedSize(bool fixed) override { fixedSize_ = fixed; }
  bool FixedSize() const override { return fixedSize_; }
  void SetBorderIcons(BorderIcons icons) override { borderIcons_ = icons; }
  BorderIcons GetBorderIcons() const override { return borderIcons_; }
  void SetFont(const Font& font) override { font_ = font; }
  Font GetFont() const override { return font_; }

  Label& AddLabel() override { return Adopt(std::make_unique<HeadlessLabel>(*this)); }
  ComboBox& AddComboBox() override { return Adopt(std::make_unique<HeadlessComboBox>(*this)); }
  Edit& AddEdit() override { return Adopt(std::make_unique<HeadlessEdit>(*this)); }
  Button& AddButton() override { return Adopt(std::make_unique<HeadlessButton>(*this)); }
  BitmapButton& AddBitmapButton() override { return Adopt(std::make_unique<HeadlessBitmapButton>(*this)); }
  Bevel& AddBevel() override { return Adopt(std::make_unique<HeadlessBevel>(*this)); }

  void Show() override;
  bool Close() override;
  bool Visible() const override { return visible_; }

  void SetActiveControl(Control* control) override { activeControl_ = control; }
  Control* ActiveControl() const override;

  // ---- for tests
  // The user resizes the window (refused for a fixed-size form).
  bool UserResize(int clientWidth, int clientHeight);
  // The controls in creation (= stacking) order.
  const std::vector<std::unique_ptr<Control>>& Controls() const { return controls_; }
  // The controls in the keyboard focus chain, in tab order.
  std::vector<Control*> TabChain() const;
  template <class T>
  T* Find(const std::string& name) const {
    for (const auto& control : controls_)
      if (control->Name() == name) return dynamic_cast<T*>(control.get());
    return nullptr;
  }
  int ShowCount() const { return showCount_; }
  int CloseCount() const { return closeCount_; }  // closes that went through
  HeadlessToolkit& Toolkit() { return toolkit_; }

 private:
  template <class T>
  T& Adopt(std::unique_ptr<T> control) {
    T& ref = *control;
    bases_.push_back(control.get());
    controls_.push_back(std::move(control));
    return ref;
  }
  void Resized();

  HeadlessToolkit& toolkit_;
  std::string caption_;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  int frameLeft_ = 0;
  int frameTop_ = 0;
  bool fixedSize_ = false;
  BorderIcons borderIcons_ = BorderSystemMenu | BorderMinimize | BorderMaximize;
  Font font_;
  std::vector<std::unique_ptr<Control>> controls_;
  std::vector<HeadlessControlBase*> bases_;  // the same, creation order
  bool visible_ = false;
  Control* activeControl_ = nullptr;
  int showCount_ = 0;
  int closeCount_ = 0;
};

}  // namespace ui::headless
