// Controls on Win32.
#include "ui/win32/win32_controls.h"

#include <algorithm>

#include "platform/win32/win32_text.h"
#include "ui/win32/win32_form.h"
#include "ui/win32/win32_toolkit.h"

namespace ui::win32 {

using platform_win32::Utf8ToWide;
using platform_win32::WideToUtf8;

namespace {

std::wstring WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::max(0, got)));
  return text;
}

}  // namespace

// ------------------------------------------------------------ the window

NativeControl::NativeControl(Win32Form& form, const wchar_t* windowClass, DWORD style,
                             DWORD exStyle)
    : owner_(form) {
  // Every control clips its siblings, so that the stacking order the form
  // gives decides what shows where controls overlap.
  hwnd_ =
      CreateWindowExW(exStyle, windowClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, 0,
                      0, 0, 0, form.Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(form.FontHandle()), FALSE);
  // A window created later lies beneath the earlier ones in Win32; the
  // layer puts a later control on top.
  SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

NativeControl::~NativeControl() {
  if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

void NativeControl::Place(const Rect& bounds) {
  const Rect b = owner_.Scale().ToPixels(bounds);
  SetWindowPos(hwnd_, nullptr, b.left, b.top, b.width, b.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void NativeControl::SetTabStop(bool tabStop) {
  LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
  // Each control is a group of its own: the arrow keys never move the focus
  // between controls, only Tab does.
  style = tabStop ? (style | WS_TABSTOP | WS_GROUP) : (style & ~WS_TABSTOP);
  SetWindowLongPtrW(hwnd_, GWL_STYLE, style);
}

// A disabled window keeps the focus in Win32 and the keyboard goes dead.
void NativeControl::LeaveFocus(Control& self) {
  if (GetFocus() != hwnd_) return;
  if (Control* next = owner_.NextInTabOrder(&self, false); next != nullptr && next != &self)
    if (void* handle = NativeWindow(*next)) SetFocus(static_cast<HWND>(handle));
}

// ------------------------------------------------------------------ label

Win32Label::Win32Label(Win32Form& form) : ControlOn(form, L"STATIC", SS_LEFT | SS_NOPREFIX, 0) {}

// The static repaints as it takes its text, at the width it has then: the
// layer has given it the new text's size first (Label::Display), or the
// text would be laid out at the old width and wrapped away.
void Win32Label::ApplyText(const std::string& text) {
  SetWindowTextW(hwnd_, Utf8ToWide(text).c_str());
}

// In designed units, as the layer keeps every size.
std::optional<Size> Win32Label::MeasureText(const std::string& text) const {
  const Size pixels = Extent(text);
  const DpiScale& scale = owner_.Scale();
  return Size{scale.ToUnitsCovering(pixels.width), scale.ToUnitsCovering(pixels.height)};
}

// Scaled, the rounding of the edges may take a pixel off the text's size:
// never less than the text.
void Win32Label::Place(const Rect& bounds) {
  Rect b = owner_.Scale().ToPixels(bounds);
  if (AutoSize()) {
    const Size text = Extent(Text());
    b.width = std::max(b.width, text.width);
    b.height = std::max(b.height, text.height);
  }
  SetWindowPos(hwnd_, nullptr, b.left, b.top, b.width, b.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The size of the text in pixels in the form's font; an empty text is as
// high as a line.
Size Win32Label::Extent(const std::string& text) const {
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, owner_.FontHandle());
  const std::wstring wide = Utf8ToWide(text);
  RECT r{0, 0, 0, 0};
  DrawTextW(dc, wide.empty() ? L" " : wide.c_str(), -1, &r, DT_CALCRECT | DT_NOPREFIX | DT_LEFT);
  if (wide.empty()) r.right = 0;
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  return Size{r.right - r.left, r.bottom - r.top};
}

// -------------------------------------------------------------- combo box

Win32ComboBox::Win32ComboBox(Win32Form& form)
    : ControlOn(form, L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL, 0) {}

void Win32ComboBox::ApplyAdd(const std::string& text, int data) {
  const LRESULT index =
      SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Utf8ToWide(text).c_str()));
  if (index == CB_ERR || index == CB_ERRSPACE) return;
  SendMessageW(hwnd_, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data));
}

void Win32ComboBox::ApplyClear() { SendMessageW(hwnd_, CB_RESETCONTENT, 0, 0); }

void Win32ComboBox::ApplyItemIndex(int index) {
  SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void Win32ComboBox::ApplyItemHeight(int units) {
  SendMessageW(hwnd_, CB_SETITEMHEIGHT, 0, owner_.Scale().ToPixels(units));
  Place(Bounds());
}

void Win32ComboBox::Command(int code) {
  if (code != CBN_SELCHANGE) return;
  const LRESULT index = SendMessageW(hwnd_, CB_GETCURSEL, 0, 0);
  Picked(index == CB_ERR ? -1 : static_cast<int>(index));
}

// The window's height is that of the closed box plus its open list; the
// closed box gets the given height through the height of its selection
// field (the box draws a 3-pixel border around it).
void Win32ComboBox::Place(const Rect& bounds) {
  constexpr int kVisibleItems = 8;
  const Rect b = owner_.Scale().ToPixels(bounds);
  SendMessageW(hwnd_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), std::max(1, b.height - 6));
  const int listHeight = kVisibleItems * std::max(1, owner_.Scale().ToPixels(ItemHeight())) + 2;
  SetWindowPos(hwnd_, nullptr, b.left, b.top, b.width, b.height + listHeight,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// ------------------------------------------------------------------- edit

Win32Edit::Win32Edit(Win32Form& form)
    : ControlOn(form, L"EDIT", ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE) {
  SendMessageW(hwnd_, EM_SETLIMITTEXT, 0, 0);  // 0: as long as the system allows
}

void Win32Edit::ApplyText(const std::string& text) {
  SetWindowTextW(hwnd_, Utf8ToWide(text).c_str());
}

std::string Win32Edit::NativeText() const { return WideToUtf8(WindowText(hwnd_)); }

// ---------------------------------------------------------------- buttons

Win32Button::Win32Button(Win32Form& form) : ControlOn(form, L"BUTTON", BS_PUSHBUTTON, 0) {}

void Win32Button::ApplyCaption(const std::string& caption) {
  SetWindowTextW(hwnd_, Utf8ToWide(caption).c_str());
}

void Win32Button::Command(int code) {
  if (code == BN_CLICKED) Clicked();
}

Win32BitmapButton::Win32BitmapButton(Win32Form& form)
    : ControlOn(form, L"BUTTON", BS_PUSHBUTTON | BS_ICON, 0) {}

Win32BitmapButton::~Win32BitmapButton() {
  if (icon_ != nullptr) DestroyIcon(icon_);
}

// The glyph as large as the rest of the form at the screen's resolution.
void Win32BitmapButton::ApplyPicture(const Picture& shown) {
  const DpiScale& scale = owner_.Scale();
  HICON icon = IconFromPicture(scale.Dpi() == 96 ? shown
                                                 : ScaledTo(shown, scale.ToPixels(shown.width),
                                                            scale.ToPixels(shown.height)));
  SendMessageW(hwnd_, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
  if (icon_ != nullptr) DestroyIcon(icon_);
  icon_ = icon;
}

void Win32BitmapButton::Command(int code) {
  if (code == BN_CLICKED) Clicked();
}

HICON IconFromPicture(const Picture& picture) {
  if (!picture.Valid()) return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = picture.width;
  header.bV5Height = -picture.height;  // top-down, as the picture is stored
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                    &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (colour == nullptr) return nullptr;
  // The mask: 1 where the picture is transparent. Rows of a monochrome
  // bitmap are padded to 16 bits.
  const int stride = ((picture.width + 15) / 16) * 2;
  std::vector<unsigned char> maskBits(static_cast<size_t>(stride) * picture.height, 0);
  auto* out = static_cast<uint32_t*>(bits);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const uint32_t argb = picture.At(x, y);
      const bool transparent = (argb >> 24) == 0;
      out[static_cast<size_t>(y) * picture.width + x] = transparent ? 0 : (argb | 0xFF000000u);
      if (transparent)
        maskBits[static_cast<size_t>(y) * stride + x / 8] |=
            static_cast<unsigned char>(0x80 >> (x % 8));
    }
  }
  HBITMAP mask = CreateBitmap(picture.width, picture.height, 1, 1, maskBits.data());
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmMask = mask;
  info.hbmColor = colour;
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(mask);
  DeleteObject(colour);
  return icon;
}

// ------------------------------------------------------------------ bevel

Win32Bevel::Win32Bevel(Win32Form& form) : ControlOn(form, L"STATIC", SS_ETCHEDHORZ, 0) {}

}  // namespace ui::win32
