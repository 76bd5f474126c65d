// The controls on Win32: the system's static, combo box, edit and button
// classes as children of their form. The state and rules are the layer's;
// the windows only show them.
#pragma once

#include <string>

#include "platform/win32/windows_api.h"
#include "ui/toolkit.h"
#include "ui/win32/win32_form.h"

namespace ui::win32 {

// The window behind a control of this backend, a child of its form's.
class NativeControl {
 public:
  NativeControl(Win32Form& form, const wchar_t* windowClass, DWORD style, DWORD exStyle);
  virtual ~NativeControl();
  NativeControl(const NativeControl&) = delete;
  NativeControl& operator=(const NativeControl&) = delete;

  HWND Handle() const { return hwnd_; }
  // A notification from the control's window (WM_COMMAND's code).
  virtual void Command(int /*code*/) {}

 protected:
  // Places the window at `bounds`, in designed units, scaled to the screen;
  // a combo box's window is taller than what it shows.
  virtual void Place(const Rect& bounds);
  void SetTabStop(bool tabStop);
  // Moves the focus on, as a dialog does, when the focused control is
  // being disabled.
  void LeaveFocus(Control& self);

  Win32Form& owner_;
  HWND hwnd_ = nullptr;
};

// A control kind on its window: the hooks every kind applies alike.
template <class Kind>
class ControlOn : public Kind, public NativeControl {
 protected:
  ControlOn(Win32Form& form, const wchar_t* windowClass, DWORD style, DWORD exStyle)
      : Kind(form), NativeControl(form, windowClass, style, exStyle) {}

 private:
  void ApplyBounds(const Rect& bounds) override { Place(bounds); }
  void ApplyEnabled(bool enabled) override {
    if (!enabled) LeaveFocus(*this);
    EnableWindow(hwnd_, enabled ? TRUE : FALSE);
  }
  void ApplyTabStop(bool tabStop) override { SetTabStop(tabStop); }
};

class Win32Label : public ControlOn<Label> {
 public:
  explicit Win32Label(Win32Form& form);

 private:
  void ApplyText(const std::string& text) override;
  std::optional<Size> MeasureText(const std::string& text) const override;
  void Place(const Rect& bounds) override;
  Size Extent(const std::string& text) const;
};

class Win32ComboBox : public ControlOn<ComboBox> {
 public:
  explicit Win32ComboBox(Win32Form& form);
  void Command(int code) override;

 private:
  void ApplyAdd(const std::string& text, int data) override;
  void ApplyClear() override;
  void ApplyItemIndex(int index) override;
  void ApplyItemHeight(int units) override;
  void Place(const Rect& bounds) override;
};

class Win32Edit : public ControlOn<Edit> {
 public:
  explicit Win32Edit(Win32Form& form);

 private:
  void ApplyText(const std::string& text) override;
  std::string NativeText() const override;
};

class Win32Button : public ControlOn<Button> {
 public:
  explicit Win32Button(Win32Form& form);
  void Command(int code) override;

 private:
  void ApplyCaption(const std::string& caption) override;
};

class Win32BitmapButton : public ControlOn<BitmapButton> {
 public:
  explicit Win32BitmapButton(Win32Form& form);
  ~Win32BitmapButton() override;
  void Command(int code) override;

 private:
  void ApplyPicture(const Picture& shown) override;

  HICON icon_ = nullptr;
};

class Win32Bevel : public ControlOn<Bevel> {
 public:
  explicit Win32Bevel(Win32Form& form);
};

// An icon of `picture` whose transparent pixels (alpha 0) show what lies
// beneath; nullptr for an invalid picture.
HICON IconFromPicture(const Picture& picture);

}  // namespace ui::win32
