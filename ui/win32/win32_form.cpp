// Forms on Win32: styles, exact client geometry, Tab in the layer's tab
// order, the close and size messages.
#include "ui/win32/win32_form.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "platform/win32/win32_text.h"
#include "ui/win32/win32_controls.h"
#include "ui/win32/win32_toolkit.h"
#include "ui/win32/win32_window_class.h"

namespace ui::win32 {

namespace {

LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* form = reinterpret_cast<Win32Form*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (form == nullptr || form->Handle() == nullptr)
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  return form->WindowProc(msg, wParam, lParam);
}

constexpr DWORD kExStyle = WS_EX_CONTROLPARENT | WS_EX_APPWINDOW;

// The pixel height of the points at the screen's resolution: 8 points are
// 11 pixels at 96 dots per inch, 16 at 144.
HFONT MakeFont(const Font& font, int dpi) {
  LOGFONTW lf{};
  lf.lfHeight = -std::max(1, static_cast<int>(std::lround(font.points * dpi / 72.0)));
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;  // the fallback for a family the system lacks
  const std::wstring family = platform_win32::Utf8ToWide(font.family);
  wcsncpy(lf.lfFaceName, family.c_str(), LF_FACESIZE - 1);
  return CreateFontIndirectW(&lf);
}

HWND WindowOf(Control& control) { return static_cast<HWND>(NativeWindow(control)); }

}  // namespace

Win32Form::Win32Form(Win32Toolkit& toolkit)
    : Form(toolkit, Font{"MS Sans Serif", 8}), toolkit_(toolkit) {
  hwnd_ = CreateWindowExW(
      kExStyle, WindowClass(L"TessrinForm", FormProc, LoadIconW(nullptr, MAKEINTRESOURCEW(32512))),
      L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, 320, 240, nullptr,
      nullptr, GetModuleHandleW(nullptr), this);
  if (hwnd_ == nullptr) throw std::runtime_error("the window cannot be created");
  // The program is aware of the system's resolution (its manifest), which
  // stays as it is while it runs.
  scale_ = DpiScale(DpiOf(hwnd_));
  font_handle_ = MakeFont(GetFont(), scale_.Dpi());
  RECT client;
  GetClientRect(hwnd_, &client);
  ClientResized(scale_.ToUnits(client.right), scale_.ToUnits(client.bottom));
  toolkit_.FormCreated(*this);
}

// The controls' windows go with the form's.
Win32Form::~Win32Form() {
  toolkit_.FormDestroyed(*this);
  HWND hwnd = std::exchange(hwnd_, nullptr);
  DestroyWindow(hwnd);
  DeleteObject(font_handle_);
}

void Win32Form::ApplyCaption() {
  SetWindowTextW(hwnd_, platform_win32::Utf8ToWide(Caption()).c_str());
}

// The frame that gives the client area its size, for the present styles.
void Win32Form::ApplyClientSize() {
  RECT r{0, 0, scale_.ToPixels(ClientWidth()), scale_.ToPixels(ClientHeight())};
  AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)));
  SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void Win32Form::SetFramePosition(int left, int top) {
  SetWindowPos(hwnd_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int Win32Form::FrameLeft() const {
  RECT r;
  GetWindowRect(hwnd_, &r);
  return r.left;
}

int Win32Form::FrameTop() const {
  RECT r;
  GetWindowRect(hwnd_, &r);
  return r.top;
}

// A fixed form has a single border, a resizable one a sizing frame; the
// client area keeps its size either way.
void Win32Form::ApplyStyle() {
  LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
  style &= ~static_cast<LONG_PTR>(WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  style |= WS_CAPTION | WS_BORDER;
  if (!FixedSize()) style |= WS_THICKFRAME;
  const BorderIcons icons = GetBorderIcons();
  if (icons & BorderSystemMenu) style |= WS_SYSMENU;
  if (icons & BorderMinimize) style |= WS_MINIMIZEBOX;
  if (icons & BorderMaximize) style |= WS_MAXIMIZEBOX;
  SetWindowLongPtrW(hwnd_, GWL_STYLE, style);
  ApplyClientSize();
}

void Win32Form::ApplyFont() {
  HFONT old = font_handle_;
  font_handle_ = MakeFont(GetFont(), scale_.Dpi());
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_handle_), FALSE);
  for (const std::unique_ptr<Control>& control : Controls())
    SendMessageW(WindowOf(*control), WM_SETFONT, reinterpret_cast<WPARAM>(font_handle_), TRUE);
  DeleteObject(old);
}

std::unique_ptr<Label> Win32Form::MakeLabel() { return std::make_unique<Win32Label>(*this); }
std::unique_ptr<ComboBox> Win32Form::MakeComboBox() {
  return std::make_unique<Win32ComboBox>(*this);
}
std::unique_ptr<Edit> Win32Form::MakeEdit() { return std::make_unique<Win32Edit>(*this); }
std::unique_ptr<Button> Win32Form::MakeButton() { return std::make_unique<Win32Button>(*this); }
std::unique_ptr<BitmapButton> Win32Form::MakeBitmapButton() {
  return std::make_unique<Win32BitmapButton>(*this);
}
std::unique_ptr<Bevel> Win32Form::MakeBevel() { return std::make_unique<Win32Bevel>(*this); }

Control* Win32Form::ControlOf(HWND hwnd) const {
  if (hwnd == nullptr) return nullptr;
  for (const std::unique_ptr<Control>& control : Controls()) {
    HWND own = WindowOf(*control);
    if (own == hwnd || IsChild(own, hwnd)) return control.get();
  }
  return nullptr;
}

bool Win32Form::PreTranslate(MSG& msg) {
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0 &&
      GetKeyState(VK_MENU) >= 0) {
    const bool backwards = GetKeyState(VK_SHIFT) < 0;
    if (Control* next = NextInTabOrder(ControlOf(GetFocus()), backwards)) SetFocus(WindowOf(*next));
    return true;
  }
  if ((msg.message == WM_KEYUP || msg.message == WM_CHAR) && msg.wParam == VK_TAB) return true;
  // The rest of a dialog's keys: access keys, Enter and Escape (the form has
  // neither a default nor a cancel button, so both do nothing), and the
  // focus look of push buttons.
  return IsDialogMessageW(hwnd_, &msg) != FALSE;
}

void Win32Form::Show() {
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  SetForegroundWindow(hwnd_);
  if (Control* focus = FocusOnShow()) ApplyFocus(*focus);
  UpdateWindow(hwnd_);
}

bool Win32Form::Close() {
  if (!IsWindowVisible(hwnd_)) {
    // A form that was never shown closes without a window message.
    if (!QueryClose()) return false;
    toolkit_.FormClosed(*this);
    return true;
  }
  SendMessageW(hwnd_, WM_CLOSE, 0, 0);
  // SendMessageW returns after WM_CLOSE has been handled, so a form still visible means that
  // QueryClose refused.
  return !IsWindowVisible(hwnd_);
}

bool Win32Form::Visible() const { return IsWindowVisible(hwnd_) != FALSE; }

void Win32Form::ApplyFocus(Control& control) {
  if (HWND hwnd = WindowOf(control)) SetFocus(hwnd);
}

LRESULT Win32Form::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      if (lParam != 0) {
        if (auto* control = dynamic_cast<NativeControl*>(ControlOf(reinterpret_cast<HWND>(lParam))))
          control->Command(HIWORD(wParam));
      }
      return 0;
    case WM_CLOSE:
      if (QueryClose()) {
        // Hidden, not destroyed: the owner still reads its controls.
        ShowWindow(hwnd_, SW_HIDE);
        toolkit_.FormClosed(*this);
      }
      return 0;
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) {
        ClientResized(scale_.ToUnits(LOWORD(lParam)), scale_.ToUnits(HIWORD(lParam)));
      }
      break;
    case WM_ACTIVATE:
      // The focus a form had comes back with its activation, as in a dialog.
      if (LOWORD(wParam) == WA_INACTIVE) {
        if (HWND focus = GetFocus(); focus != nullptr && IsChild(hwnd_, focus)) lastFocus_ = focus;
      } else if (lastFocus_ != nullptr && IsWindow(lastFocus_) && IsWindowEnabled(lastFocus_)) {
        SetFocus(lastFocus_);
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

}  // namespace ui::win32
