// The controls on Win32: the system's static, combo box, edit and button
// classes as children of their form.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/windows_api.h"
#include "ui/toolkit.h"

namespace ui::win32 {

class Win32Form;

// What every control of this backend keeps: its window, and the bounds its
// anchors are measured from.
class Win32Control {
 public:
  Win32Control(Win32Form& form, Control& self, const wchar_t* windowClass, DWORD style, DWORD exStyle,
               bool focusable);
  virtual ~Win32Control();
  Win32Control(const Win32Control&) = delete;
  Win32Control& operator=(const Win32Control&) = delete;

  HWND Handle() const { return hwnd_; }
  Control& Self() { return self_; }
  bool Focusable() const { return focusable_; }
  int Order() const { return tabOrder_; }
  // A notification from the control's window (WM_COMMAND's code).
  virtual void Command(int /*code*/) {}
  // The form's client area has the size width x height now.
  void Relayout(int width, int height);

 protected:
  // Control's operations, shared by every kind.
  void SetNameCore(std::string name) { name_ = std::move(name); }
  std::string NameCore() const { return name_; }
  virtual void SetBoundsCore(const Rect& bounds);
  Rect BoundsCore() const;
  void SetAnchorsCore(Anchors anchors);
  Anchors AnchorsCore() const { return anchors_; }
  void SetTabOrderCore(int order);
  void SetEnabledCore(bool enabled);
  bool EnabledCore() const;
  // Places the window; a combo box's window is taller than what it shows.
  virtual void Place(const Rect& bounds);
  // The bounds are the base of the anchors from now on.
  void Rebase();

  void Guard(const Handler& handler);

  Win32Form& form_;
  HWND hwnd_ = nullptr;

 private:
  Control& self_;
  const bool focusable_;
  std::string name_;
  Anchors anchors_ = AnchorLeft | AnchorTop;
  Rect base_;
  int baseWidth_ = 0;
  int baseHeight_ = 0;
  int tabOrder_ = -1;
};

// Control's virtual operations forwarded to the shared core.
template <class Interface>
class Win32ControlOf : public Interface, public Win32Control {
 public:
  Win32ControlOf(Win32Form& form, const wchar_t* windowClass, DWORD style, DWORD exStyle, bool focusable)
      : Win32Control(form, *this, windowClass, style, exStyle, focusable) {}
  void SetName(std::string name) override { SetNameCore(std::move(name)); }
  std::string Name() const override { return NameCore(); }
  void SetBounds(const Rect& bounds) override { SetBoundsCore(bounds); }
  Rect Bounds() const override { return BoundsCore(); }
  void SetAnchors(Anchors anchors) override { SetAnchorsCore(anchors); }
  Anchors GetAnchors() const override { return AnchorsCore(); }
  void SetTabOrder(int order) override { SetTabOrderCore(order); }
  int TabOrder() const override { return Order(); }
  void SetEnabled(bool enabled) override { SetEnabledCore(enabled); }
  bool Enabled() const override { return EnabledCore(); }
};

class Win32Label : public Win32ControlOf<Label> {
 public:
  explicit Win32Label(Win32Form& form);
  void SetText(std::string text) override;
  std::string Text() const override { return text_; }
  void SetAutoSize(bool autoSize) override;
  bool AutoSize() const override { return autoSize_; }
  // The form's font changed.
  void Fit();

 protected:
  void SetBoundsCore(const Rect& bounds) override;

 private:
  std::string text_;
  bool autoSize_ = true;
};

class Win32ComboBox : public Win32ControlOf<ComboBox> {
 public:
  explicit Win32ComboBox(Win32Form& form);
  void Add(std::string text, int data) override;
  void Clear() override;
  int Count() const override { return static_cast<int>(items_.size()); }
  std::string ItemText(int index) const override;
  int ItemData(int index) const override;
  int ItemIndex() const override;
  void SetItemIndex(int index) override;
  std::string Text() const override;
  void SetItemHeight(int pixels) override;
  int ItemHeight() const override { return itemHeight_; }

 protected:
  void Place(const Rect& bounds) override;

 private:
  std::vector<std::string> items_;  // as given, byte for byte
  int itemHeight_ = 13;
};

class Win32Edit : public Win32ControlOf<Edit> {
 public:
  explicit Win32Edit(Win32Form& form);
  void SetText(std::string text) override;
  std::string Text() const override;

 private:
  std::string text_;    // as set
  std::wstring shown_;  // what that text became on screen
};

class Win32Button : public Win32ControlOf<Button> {
 public:
  explicit Win32Button(Win32Form& form);
  void SetCaption(std::string caption) override;
  std::string Caption() const override;
  void SetOnClick(Handler handler) override { onClick_ = std::move(handler); }
  void Command(int code) override;

 private:
  Handler onClick_;
};

class Win32BitmapButton : public Win32ControlOf<BitmapButton> {
 public:
  explicit Win32BitmapButton(Win32Form& form);
  ~Win32BitmapButton() override;
  void SetPicture(const Picture& picture) override;
  Picture GetPicture() const override { return picture_; }
  void SetOnClick(Handler handler) override { onClick_ = std::move(handler); }
  void Command(int code) override;

 private:
  Picture picture_;
  HICON icon_ = nullptr;
  Handler onClick_;
};

class Win32Bevel : public Win32ControlOf<Bevel> {
 public:
  explicit Win32Bevel(Win32Form& form);
};

// An icon of `picture` whose transparent pixels (alpha 0) show what lies
// beneath; nullptr for an invalid picture.
HICON IconFromPicture(const Picture& picture);

}  // namespace ui::win32
