// A form on Win32: a top-level window with a fixed single border (or a sizing
// one), its client area at the given size, and child controls at absolute
// client positions.
#pragma once

#include <memory>
#include <string>

#include "platform/win32/windows_api.h"
#include "ui/toolkit.h"
#include "ui/win32/win32_dpi.h"

namespace ui::win32 {

class Win32Toolkit;
class NativeControl;

class Win32Form : public Form {
 public:
  explicit Win32Form(Win32Toolkit& toolkit);
  ~Win32Form() override;

  void SetFramePosition(int left, int top) override;
  int FrameLeft() const override;
  int FrameTop() const override;

  void Show() override;
  bool Close() override;
  bool Visible() const override;

  HWND Handle() const { return hwnd_; }
  HFONT FontHandle() const { return font_handle_; }
  // From the layer's designed units to the screen's pixels and back.
  const DpiScale& Scale() const { return scale_; }
  Win32Toolkit& Toolkit() { return toolkit_; }

  // The keyboard handling a dialog has, with Tab in our own tab order: the
  // system's would follow the stacking order. True when `msg` was used up.
  bool PreTranslate(MSG& msg);

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  void ApplyCaption() override;
  void ApplyClientSize() override;
  void ApplyFixedSize() override { ApplyStyle(); }
  void ApplyBorderIcons() override { ApplyStyle(); }
  void ApplyFont() override;
  void ApplyFocus(Control& control) override;
  Control* FocusedControl() const override { return ControlOf(GetFocus()); }
  std::unique_ptr<Label> MakeLabel() override;
  std::unique_ptr<ComboBox> MakeComboBox() override;
  std::unique_ptr<Edit> MakeEdit() override;
  std::unique_ptr<Button> MakeButton() override;
  std::unique_ptr<BitmapButton> MakeBitmapButton() override;
  std::unique_ptr<Bevel> MakeBevel() override;

  void ApplyStyle();
  // The control whose window is `hwnd` or holds it.
  Control* ControlOf(HWND hwnd) const;

  Win32Toolkit& toolkit_;
  HWND hwnd_ = nullptr;
  DpiScale scale_;
  HFONT font_handle_ = nullptr;
  HWND lastFocus_ = nullptr;  // given back when the form is activated again
};

}  // namespace ui::win32
