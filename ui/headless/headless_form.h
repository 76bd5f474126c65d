// Forms and controls in memory: the layer's state is all there is, and the
// "native" side records what was applied. Clicks are made by the test
// (Click), and run as a user's click would: only on an enabled control,
// guarded.
//
// Without fonts there is no text to measure: an auto-sized label keeps the
// bounds it was given. The labels' display runs on the toolkit's virtual
// time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/toolkit.h"

namespace ui::headless {

class HeadlessToolkit;
class HeadlessForm;

class HeadlessLabel : public Label {
 public:
  explicit HeadlessLabel(Form& form) : Label(form) {}
  // The text the label shows (its display may lag behind Text()).
  const std::string& ShownText() const { return shown_; }

 private:
  void ApplyBounds(const Rect&) override {}
  void ApplyEnabled(bool) override {}
  void ApplyText(const std::string& text) override { shown_ = text; }
  std::optional<Size> MeasureText(const std::string&) const override { return std::nullopt; }

  std::string shown_;
};

class HeadlessComboBox : public ComboBox {
 public:
  explicit HeadlessComboBox(Form& form) : ComboBox(form) {}
  // The user picks an item (only when enabled); whether it happened.
  bool Choose(int index);

 private:
  void ApplyBounds(const Rect&) override {}
  void ApplyEnabled(bool) override {}
  void ApplyAdd(const std::string&, int) override {}
  void ApplyClear() override {}
  void ApplyItemIndex(int) override {}
  void ApplyItemHeight(int) override {}
};

class HeadlessEdit : public Edit {
 public:
  explicit HeadlessEdit(Form& form) : Edit(form) {}
  // The user types into the control (only when enabled).
  bool Type(std::string text);

 private:
  void ApplyBounds(const Rect&) override {}
  void ApplyEnabled(bool) override {}
  void ApplyText(const std::string& text) override { native_ = text; }
  std::string NativeText() const override { return native_; }

  std::string native_;
};

class HeadlessButton : public Button {
 public:
  explicit HeadlessButton(Form& form) : Button(form) {}
  // A user's click: runs the handler (guarded) when the button is enabled;
  // whether it ran.
  bool Click() { return Clicked(); }

 private:
  void ApplyBounds(const Rect&) override {}
  void ApplyEnabled(bool) override {}
  void ApplyCaption(const std::string&) override {}
};

class HeadlessBitmapButton : public BitmapButton {
 public:
  explicit HeadlessBitmapButton(Form& form) : BitmapButton(form) {}
  // The picture as the button shows it (its transparent colour cleared).
  const Picture& ShownPicture() const { return shown_; }
  bool Click() { return Clicked(); }

 private:
  void ApplyBounds(const Rect&) override {}
  void ApplyEnabled(bool) override {}
  void ApplyPicture(const Picture& shown) override { shown_ = shown; }

  Picture shown_;
};

class HeadlessBevel : public Bevel {
 public:
  explicit HeadlessBevel(Form& form) : Bevel(form) {}

 private:
  void ApplyBounds(const Rect&) override {}
  void ApplyEnabled(bool) override {}
};

class HeadlessForm : public Form {
 public:
  explicit HeadlessForm(HeadlessToolkit& toolkit);
  ~HeadlessForm() override;

  void SetFramePosition(int left, int top) override;
  int FrameLeft() const override { return frameLeft_; }
  int FrameTop() const override { return frameTop_; }

  void Show() override;
  bool Close() override;
  bool Visible() const override { return visible_; }

  // ---- for tests
  // The user resizes the window (refused for a fixed-size form).
  bool UserResize(int clientWidth, int clientHeight);
  template <class T>
  T* Find(const std::string& name) const {
    for (const auto& control : Controls())
      if (control->Name() == name) return dynamic_cast<T*>(control.get());
    return nullptr;
  }
  int ShowCount() const { return showCount_; }
  int CloseCount() const { return closeCount_; }  // closes that went through
  HeadlessToolkit& Toolkit() { return toolkit_; }

 private:
  int64_t Milliseconds() const override;
  void ApplyCaption() override {}
  void ApplyClientSize() override {}
  void ApplyFixedSize() override {}
  void ApplyBorderIcons() override {}
  void ApplyFont() override {}
  void ApplyFocus(Control&) override {}
  Control* FocusedControl() const override { return nullptr; }
  std::unique_ptr<Label> MakeLabel() override { return std::make_unique<HeadlessLabel>(*this); }
  std::unique_ptr<ComboBox> MakeComboBox() override {
    return std::make_unique<HeadlessComboBox>(*this);
  }
  std::unique_ptr<Edit> MakeEdit() override { return std::make_unique<HeadlessEdit>(*this); }
  std::unique_ptr<Button> MakeButton() override { return std::make_unique<HeadlessButton>(*this); }
  std::unique_ptr<BitmapButton> MakeBitmapButton() override {
    return std::make_unique<HeadlessBitmapButton>(*this);
  }
  std::unique_ptr<Bevel> MakeBevel() override { return std::make_unique<HeadlessBevel>(*this); }

  HeadlessToolkit& toolkit_;
  int frameLeft_ = 0;
  int frameTop_ = 0;
  bool visible_ = false;
  int showCount_ = 0;
  int closeCount_ = 0;
};

}  // namespace ui::headless
