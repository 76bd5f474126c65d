// A form on Win32: a top-level window with a fixed single border (or a sizing
// one), its client area at the given size, and child controls at absolute
// client positions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/win32/windows_api.h"
#include "ui/toolkit.h"

namespace ui::win32 {

class Win32Toolkit;
class Win32Control;

class Win32Form : public Form {
 public:
  explicit Win32Form(Win32Toolkit& toolkit);
  ~Win32Form() override;
  Win32Form(const Win32Form&) = delete;
  Win32Form& operator=(const Win32Form&) = delete;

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

  HWND Handle() const { return hwnd_; }
  HFONT FontHandle() const { return font_handle_; }
  Win32Toolkit& Toolkit() { return toolkit_; }

  // The keyboard handling a dialog has, with Tab in our own tab order: the
  // system's would follow the stacking order. True when `msg` was used up.
  bool PreTranslate(MSG& msg);
  // From the controls.
  void ControlChanged(Win32Control& control);  // bounds, anchors or tab order set
  // The next focusable control after (or before) `from` in tab order,
  // nullptr when none. `from` nullptr: the first (or last).
  Win32Control* NextInTabOrder(Win32Control* from, bool backwards) const;

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  template <class T>
  T& Adopt(std::unique_ptr<T> control);
  void ApplyStyle();
  void ApplyFrame();
  void Layout();
  Win32Control* ControlOf(HWND hwnd) const;

  Win32Toolkit& toolkit_;
  HWND hwnd_ = nullptr;
  HFONT font_handle_ = nullptr;
  std::vector<std::unique_ptr<Control>> controls_;  // creation order
  std::vector<Win32Control*> cores_;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  bool fixedSize_ = false;
  BorderIcons borderIcons_ = BorderSystemMenu | BorderMinimize | BorderMaximize;
  Font font_;
  Control* activeControl_ = nullptr;
  HWND lastFocus_ = nullptr;  // given back when the form is activated again
};

}  // namespace ui::win32
