// Forms on Win32: styles, exact client geometry, anchors, the tab order, the
// guarded create and close handlers.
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
  if (form == nullptr || form->Handle() == nullptr) return DefWindowProcW(hwnd, msg, wParam, lParam);
  return form->WindowProc(msg, wParam, lParam);
}

constexpr DWORD kExStyle = WS_EX_CONTROLPARENT | WS_EX_APPWINDOW;

HFONT MakeFont(const Font& font) {
  LOGFONTW lf{};
  // Designed at 96 dots per inch: the font gets the pixel height it has
  // there (8 points -> 11 pixels), whatever the screen says.
  lf.lfHeight = -std::max(1, static_cast<int>(std::lround(font.points * 96.0 / 72.0)));
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;  // the fallback for a family the system lacks
  const std::wstring family = platform_win32::Utf8ToWide(font.family);
  wcsncpy(lf.lfFaceName, family.c_str(), LF_FACESIZE - 1);
  return CreateFontIndirectW(&lf);
}

}  // namespace

Win32Form::Win32Form(Win32Toolkit& toolkit) : Form(toolkit), toolkit_(toolkit) {
  font_ = {"MS Sans Serif", 8};
  font_handle_ = MakeFont(font_);
  hwnd_ = CreateWindowExW(kExStyle, WindowClass(L"TessrinForm", FormProc, LoadIconW(nullptr, MAKEINTRESOURCEW(32512))),
                          L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, 320, 240,
                          nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (hwnd_ == nullptr) throw std::runtime_error("the window cannot be created");
  RECT client;
  GetClientRect(hwnd_, &client);
  clientWidth_ = client.right;
  clientHeight_ = client.bottom;
  toolkit_.FormCreated(*this);
}

Win32Form::~Win32Form() {
  toolkit_.FormDestroyed(*this);
  // The controls' windows go with the form's.
  HWND hwnd = std::exchange(hwnd_, nullptr);
  DestroyWindow(hwnd);
  cores_.clear();
  controls_.clear();
  DeleteObject(font_handle_);
}

void Win32Form::SetCaption(std::string caption) { SetWindowTextW(hwnd_, platform_win32::Utf8ToWide(caption).c_str()); }

std::string Win32Form::Caption() const {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd_)) + 1, L'\0');
  text.resize(static_cast<size_t>(std::max(0, GetWindowTextW(hwnd_, text.data(), static_cast<int>(text.size())))));
  return platform_win32::WideToUtf8(text);
}

void Win32Form::SetClientSize(int width, int height) {
  clientWidth_ = std::max(0, width);
  clientHeight_ = std::max(0, height);
  ApplyFrame();
}

// The frame that gives the client area its size, for the present styles.
void Win32Form::ApplyFrame() {
  RECT r{0, 0, clientWidth_, clientHeight_};
  AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)));
  SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  Layout();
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

void Win32Form::SetFixedSize(bool fixed) {
  fixedSize_ = fixed;
  ApplyStyle();
}

void Win32Form::SetBorderIcons(BorderIcons icons) {
  borderIcons_ = icons;
  ApplyStyle();
}

// A fixed form has a single border, a resizable one a sizing frame; the
// client area keeps its size either way.
void Win32Form::ApplyStyle() {
  LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
  style &= ~static_cast<LONG_PTR>(WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  style |= WS_CAPTION | WS_BORDER;
  if (!fixedSize_) style |= WS_THICKFRAME;
  if (borderIcons_ & BorderSystemMenu) style |= WS_SYSMENU;
  if (borderIcons_ & BorderMinimize) style |= WS_MINIMIZEBOX;
  if (borderIcons_ & BorderMaximize) style |= WS_MAXIMIZEBOX;
  SetWindowLongPtrW(hwnd_, GWL_STYLE, style);
  ApplyFrame();
}

void Win32Form::SetFont(const Font& font) {
  font_ = font;
  HFONT old = font_handle_;
  font_handle_ = MakeFont(font);
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_handle_), FALSE);
  for (Win32Control* core : cores_) {
    SendMessageW(core->Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font_handle_), TRUE);
    if (auto* label = dynamic_cast<Win32Label*>(&core->Self())) label->Fit();
  }
  DeleteObject(old);
}

template <class T>
T& Win32Form::Adopt(std::unique_ptr<T> control) {
  T& ref = *control;
  cores_.push_back(control.get());
  controls_.push_back(std::move(control));
  return ref;
}

Label& Win32Form::AddLabel() { return Adopt(std::make_unique<Win32Label>(*this)); }
ComboBox& Win32Form::AddComboBox() { return Adopt(std::make_unique<Win32ComboBox>(*this)); }
Edit& Win32Form::AddEdit() { return Adopt(std::make_unique<Win32Edit>(*this)); }
Button& Win32Form::AddButton() { return Adopt(std::make_unique<Win32Button>(*this)); }
BitmapButton& Win32Form::AddBitmapButton() { return Adopt(std::make_unique<Win32BitmapButton>(*this)); }
Bevel& Win32Form::AddBevel() { return Adopt(std::make_unique<Win32Bevel>(*this)); }

void Win32Form::ControlChanged(Win32Control&) {}

Win32Control* Win32Form::NextInTabOrder(Win32Control* from, bool backwards) const {
  std::vector<Win32Control*> chain;
  for (Win32Control* core : cores_)
    if (core->Focusable() && core->Order() >= 0) chain.push_back(core);
  std::stable_sort(chain.begin(), chain.end(),
                   [](const Win32Control* a, const Win32Control* b) { return a->Order() < b->Order(); });
  if (backwards) std::reverse(chain.begin(), chain.end());
  const auto start = std::find(chain.begin(), chain.end(), from);
  const size_t first = start == chain.end() ? 0 : static_cast<size_t>(start - chain.begin()) + 1;
  for (size_t i = 0; i < chain.size(); ++i) {
    Win32Control* candidate = chain[(first + i) % chain.size()];
    if (IsWindowEnabled(candidate->Handle()) && IsWindowVisible(candidate->Handle())) return candidate;
  }
  return nullptr;
}

Win32Control* Win32Form::ControlOf(HWND hwnd) const {
  for (Win32Control* core : cores_)
    if (core->Handle() == hwnd || IsChild(core->Handle(), hwnd)) return core;
  return nullptr;
}

bool Win32Form::PreTranslate(MSG& msg) {
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0 &&
      GetKeyState(VK_MENU) >= 0) {
    const bool backwards = GetKeyState(VK_SHIFT) < 0;
    if (Win32Control* next = NextInTabOrder(ControlOf(GetFocus()), backwards)) SetFocus(next->Handle());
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
  Control* focus = activeControl_ != nullptr ? activeControl_ : nullptr;
  HWND target = nullptr;
  if (focus != nullptr) {
    if (void* handle = NativeWindow(*focus)) target = static_cast<HWND>(handle);
  } else if (Win32Control* first = NextInTabOrder(nullptr, false)) {
    target = first->Handle();
  }
  if (target != nullptr) SetFocus(target);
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
  return !IsWindowVisible(hwnd_);
}

bool Win32Form::Visible() const { return IsWindowVisible(hwnd_) != FALSE; }

void Win32Form::SetActiveControl(Control* control) {
  activeControl_ = control;
  if (control != nullptr && IsWindowVisible(hwnd_))
    if (void* handle = NativeWindow(*control)) SetFocus(static_cast<HWND>(handle));
}

Control* Win32Form::ActiveControl() const {
  if (IsWindowVisible(hwnd_)) {
    if (Win32Control* focused = ControlOf(GetFocus())) return &focused->Self();
  }
  if (activeControl_ != nullptr) return activeControl_;
  Win32Control* first = NextInTabOrder(nullptr, false);
  return first != nullptr ? &first->Self() : nullptr;
}

void Win32Form::Layout() {
  for (Win32Control* core : cores_) core->Relayout(clientWidth_, clientHeight_);
}

LRESULT Win32Form::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      if (lParam != 0) {
        if (Win32Control* control = ControlOf(reinterpret_cast<HWND>(lParam))) control->Command(HIWORD(wParam));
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
        clientWidth_ = LOWORD(lParam);
        clientHeight_ = HIWORD(lParam);
        Layout();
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
