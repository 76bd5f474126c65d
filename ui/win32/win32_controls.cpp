// Controls on Win32.
#include "ui/win32/win32_controls.h"

#include <algorithm>

#include "platform/win32/win32_text.h"
#include "ui/anchors.h"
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

// ------------------------------------------------------------------ core

Win32Control::Win32Control(Win32Form& form, Control& self, const wchar_t* windowClass, DWORD style,
                           DWORD exStyle, bool focusable)
    : form_(form), self_(self), focusable_(focusable) {
  // Every control clips its siblings, so that the stacking order the form
  // gives decides what shows where controls overlap.
  hwnd_ = CreateWindowExW(exStyle, windowClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, 0, 0, 0, 0,
                          form.Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(form.FontHandle()), FALSE);
  // A window created later lies beneath the earlier ones in Win32; the
  // layer puts a later control on top.
  SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  Rebase();
}

Win32Control::~Win32Control() {
  if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

void Win32Control::SetBoundsCore(const Rect& bounds) {
  Place({bounds.left, bounds.top, std::max(0, bounds.width), std::max(0, bounds.height)});
  Rebase();
}

void Win32Control::Place(const Rect& b) {
  SetWindowPos(hwnd_, nullptr, b.left, b.top, b.width, b.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

Rect Win32Control::BoundsCore() const {
  RECT r;
  GetWindowRect(hwnd_, &r);
  MapWindowPoints(HWND_DESKTOP, form_.Handle(), reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void Win32Control::SetAnchorsCore(Anchors anchors) {
  anchors_ = anchors;
  Rebase();
}

void Win32Control::Rebase() {
  base_ = BoundsCore();
  baseWidth_ = form_.ClientWidth();
  baseHeight_ = form_.ClientHeight();
}

void Win32Control::Relayout(int width, int height) {
  Place(AnchoredBounds(base_, baseWidth_, baseHeight_, anchors_, width, height));
}

void Win32Control::SetTabOrderCore(int order) {
  tabOrder_ = order < 0 ? -1 : order;
  LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
  // Each control is a group of its own: the arrow keys never move the focus
  // between controls, only Tab does.
  style = (focusable_ && tabOrder_ >= 0) ? (style | WS_TABSTOP | WS_GROUP) : (style & ~WS_TABSTOP);
  SetWindowLongPtrW(hwnd_, GWL_STYLE, style);
  form_.ControlChanged(*this);
}

void Win32Control::SetEnabledCore(bool enabled) {
  if (!enabled && GetFocus() == hwnd_) {
    // A disabled window keeps the focus in Win32 and the keyboard goes dead;
    // the focus moves on as it does in a dialog.
    if (Win32Control* next = form_.NextInTabOrder(this, false); next != nullptr && next != this)
      SetFocus(next->Handle());
  }
  EnableWindow(hwnd_, enabled ? TRUE : FALSE);
}

bool Win32Control::EnabledCore() const { return IsWindowEnabled(hwnd_) != FALSE; }

void Win32Control::Guard(const Handler& handler) {
  // A copy: the handler may replace itself while it runs.
  const Handler copy = handler;
  if (copy) form_.Toolkit().Guard(copy);
}

// ------------------------------------------------------------------ label

Win32Label::Win32Label(Win32Form& form)
    : Win32ControlOf(form, L"STATIC", SS_LEFT | SS_NOPREFIX, 0, false) {
  Fit();
}

void Win32Label::SetText(std::string text) {
  text_ = std::move(text);
  SetWindowTextW(hwnd_, Utf8ToWide(text_).c_str());
  Fit();
}

void Win32Label::SetAutoSize(bool autoSize) {
  autoSize_ = autoSize;
  Fit();
}

void Win32Label::SetBoundsCore(const Rect& bounds) {
  Win32Control::SetBoundsCore(bounds);
  Fit();
}

// The size of the text in the form's font; an empty text is as high as a
// line.
void Win32Label::Fit() {
  if (!autoSize_) return;
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, form_.FontHandle());
  const std::wstring wide = Utf8ToWide(text_);
  RECT r{0, 0, 0, 0};
  DrawTextW(dc, wide.empty() ? L" " : wide.c_str(), -1, &r, DT_CALCRECT | DT_NOPREFIX | DT_LEFT);
  if (wide.empty()) r.right = 0;
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  const Rect now = BoundsCore();
  Place({now.left, now.top, r.right - r.left, r.bottom - r.top});
  Rebase();
}

// -------------------------------------------------------------- combo box

Win32ComboBox::Win32ComboBox(Win32Form& form)
    : Win32ControlOf(form, L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL, 0, true) {}

void Win32ComboBox::Add(std::string text, int data) {
  const LRESULT index = SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Utf8ToWide(text).c_str()));
  if (index == CB_ERR || index == CB_ERRSPACE) return;
  SendMessageW(hwnd_, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data));
  items_.push_back(std::move(text));
}

void Win32ComboBox::Clear() {
  SendMessageW(hwnd_, CB_RESETCONTENT, 0, 0);
  items_.clear();
}

std::string Win32ComboBox::ItemText(int index) const {
  return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)] : std::string();
}

int Win32ComboBox::ItemData(int index) const {
  return static_cast<int>(SendMessageW(hwnd_, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

int Win32ComboBox::ItemIndex() const {
  const LRESULT index = SendMessageW(hwnd_, CB_GETCURSEL, 0, 0);
  return index == CB_ERR ? -1 : static_cast<int>(index);
}

void Win32ComboBox::SetItemIndex(int index) {
  SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(index >= 0 && index < Count() ? index : -1), 0);
}

std::string Win32ComboBox::Text() const { return ItemText(ItemIndex()); }

void Win32ComboBox::SetItemHeight(int pixels) {
  itemHeight_ = pixels;
  SendMessageW(hwnd_, CB_SETITEMHEIGHT, 0, pixels);
  Place(BoundsCore());
}

// The window's height is that of the closed box plus its open list; the
// closed box gets the given height through the height of its selection
// field (the box draws a 3-pixel border around it).
void Win32ComboBox::Place(const Rect& b) {
  constexpr int kVisibleItems = 8;
  SendMessageW(hwnd_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), std::max(1, b.height - 6));
  const int listHeight = kVisibleItems * std::max(1, itemHeight_) + 2;
  SetWindowPos(hwnd_, nullptr, b.left, b.top, b.width, b.height + listHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

// ------------------------------------------------------------------- edit

Win32Edit::Win32Edit(Win32Form& form)
    : Win32ControlOf(form, L"EDIT", ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, true) {
  SendMessageW(hwnd_, EM_SETLIMITTEXT, 0, 0);  // 0: as long as the system allows
}

void Win32Edit::SetText(std::string text) {
  text_ = std::move(text);
  SetWindowTextW(hwnd_, Utf8ToWide(text_).c_str());
  shown_ = WindowText(hwnd_);
}

// Bytes that are not UTF-8 (a file name from another code page) cannot be
// shown as they are; while the user leaves the text alone it reads back byte
// for byte as it was set.
std::string Win32Edit::Text() const {
  const std::wstring shown = WindowText(hwnd_);
  return shown == shown_ ? text_ : WideToUtf8(shown);
}

// ---------------------------------------------------------------- buttons

Win32Button::Win32Button(Win32Form& form) : Win32ControlOf(form, L"BUTTON", BS_PUSHBUTTON, 0, true) {}

void Win32Button::SetCaption(std::string caption) { SetWindowTextW(hwnd_, Utf8ToWide(caption).c_str()); }

std::string Win32Button::Caption() const { return WideToUtf8(WindowText(hwnd_)); }

void Win32Button::Command(int code) {
  if (code == BN_CLICKED) Guard(onClick_);
}

Win32BitmapButton::Win32BitmapButton(Win32Form& form)
    : Win32ControlOf(form, L"BUTTON", BS_PUSHBUTTON | BS_ICON, 0, true) {}

Win32BitmapButton::~Win32BitmapButton() {
  if (icon_ != nullptr) DestroyIcon(icon_);
}

void Win32BitmapButton::SetPicture(const Picture& picture) {
  picture_ = picture;
  HICON icon = IconFromPicture(WithBottomLeftTransparent(picture));
  SendMessageW(hwnd_, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
  if (icon_ != nullptr) DestroyIcon(icon_);
  icon_ = icon;
}

void Win32BitmapButton::Command(int code) {
  if (code == BN_CLICKED) Guard(onClick_);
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
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                    nullptr, 0);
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
      if (transparent) maskBits[static_cast<size_t>(y) * stride + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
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

Win32Bevel::Win32Bevel(Win32Form& form) : Win32ControlOf(form, L"STATIC", SS_ETCHEDHORZ, 0, false) {}

}  // namespace ui::win32
