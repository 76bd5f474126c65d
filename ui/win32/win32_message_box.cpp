// The box: an icon, the text, a row of buttons. Enter chooses the default
// button, Escape and the close box the escape button (with none, both do
// nothing and the close box is greyed), an access key its button.
#include "ui/win32/win32_message_box.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/win32/win32_text.h"
#include "platform/win32/windows_api.h"
#include "ui/win32/win32_dpi.h"

namespace ui::win32 {

namespace {

constexpr int kFirstButtonId = 100;
// Designed at 96 dots per inch, scaled to the screen's as the form is.
constexpr int kMargin = 12;
constexpr int kButtonHeight = 23;
constexpr int kButtonMinWidth = 75;
constexpr int kButtonPadding = 16;
constexpr int kButtonGap = 6;
constexpr int kMinClientWidth = 160;
constexpr int kMaxTextWidth = 480;

// Lives on ShowMessageBox's stack while the modal loop runs; BoxProc finds it through DWLP_USER.
// InitBox creates the font, and ShowMessageBox deletes it once the controls using it are gone.
struct BoxState {
  const MessageBoxRequest* request;
  HFONT font = nullptr;
};

const wchar_t* SystemIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information:
      return MAKEINTRESOURCEW(32516);  // IDI_INFORMATION
    case MessageIcon::Warning:
      return MAKEINTRESOURCEW(32515);  // IDI_WARNING
    case MessageIcon::Error:
      return MAKEINTRESOURCEW(32513);  // IDI_ERROR
    case MessageIcon::Question:
      return MAKEINTRESOURCEW(32514);  // IDI_QUESTION
    case MessageIcon::None:
      break;
  }
  return nullptr;
}

UINT Sound(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information:
      return MB_ICONINFORMATION;
    case MessageIcon::Warning:
      return MB_ICONEXCLAMATION;
    case MessageIcon::Error:
      return MB_ICONHAND;
    case MessageIcon::Question:
      return MB_ICONQUESTION;
    case MessageIcon::None:
      break;
  }
  return MB_OK;
}

SIZE TextSize(HDC dc, const std::wstring& text, UINT flags, int width) {
  RECT r{0, 0, width, 0};
  DrawTextW(dc, text.empty() ? L" " : text.c_str(), -1, &r,
            DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | flags);
  return {r.right - r.left, r.bottom - r.top};
}

HWND Child(HWND dialog, const wchar_t* cls, const std::wstring& text, DWORD style, int id,
           HFONT font) {
  HWND hwnd = CreateWindowExW(0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                              dialog, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                              GetModuleHandleW(nullptr), nullptr);
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return hwnd;
}

void Move(HWND hwnd, int x, int y, int w, int h) {
  SetWindowPos(hwnd, nullptr, x, y, w, h, SWP_NOZORDER);
}

// Builds the box's controls and places the box; returns FALSE as the focus
// is set here (on the default button).
INT_PTR InitBox(HWND dialog, BoxState& state) {
  const MessageBoxRequest& request = *state.request;
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  state.font = CreateFontIndirectW(&metrics.lfMessageFont);
  SetWindowTextW(dialog, platform_win32::Utf8ToWide(request.caption).c_str());

  // The message font comes scaled from the system; the box's own sizes are
  // scaled here, and the icon is the system's size for this resolution.
  const DpiScale scale(DpiOf(dialog));
  const int margin = scale.ToPixels(kMargin);
  const int buttonHeight = scale.ToPixels(kButtonHeight);
  const int buttonGap = scale.ToPixels(kButtonGap);
  const int maxTextWidth = scale.ToPixels(kMaxTextWidth);
  const int iconSize = GetSystemMetrics(SM_CXICON);

  HDC dc = GetDC(dialog);
  HGDIOBJ old = SelectObject(dc, state.font);
  const std::wstring text = platform_win32::Utf8ToWide(request.text);
  SIZE textSize = TextSize(dc, text, 0, 0);
  if (textSize.cx > maxTextWidth) textSize = TextSize(dc, text, DT_WORDBREAK, maxTextWidth);
  std::vector<std::wstring> captions;
  std::vector<int> widths;
  int rowWidth = 0;
  for (const MessageButton& button : request.buttons) {
    captions.push_back(platform_win32::Utf8ToWide(button.caption));
    const int w = std::max(scale.ToPixels(kButtonMinWidth),
                           static_cast<int>(TextSize(dc, captions.back(), 0, 0).cx) +
                               scale.ToPixels(kButtonPadding));
    widths.push_back(w);
    rowWidth += w + (widths.size() > 1 ? buttonGap : 0);
  }
  SelectObject(dc, old);
  ReleaseDC(dialog, dc);

  const wchar_t* iconName = SystemIcon(request.icon);
  const int textLeft = margin + (iconName != nullptr ? iconSize + margin : 0);
  const int topHeight =
      std::max(iconName != nullptr ? iconSize : 0, static_cast<int>(textSize.cy));
  const int clientWidth =
      std::max({textLeft + static_cast<int>(textSize.cx) + margin, rowWidth + 2 * margin,
                scale.ToPixels(kMinClientWidth)});
  const int buttonsTop = margin + topHeight + margin + scale.ToPixels(4);
  const int clientHeight = buttonsTop + buttonHeight + margin;

  if (iconName != nullptr) {
    HWND icon = Child(dialog, L"STATIC", L"", SS_ICON, -1, state.font);
    SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, iconName)), 0);
    Move(icon, margin, margin, iconSize, iconSize);
  }
  HWND label = Child(dialog, L"STATIC", text, SS_LEFT | SS_NOPREFIX, -1, state.font);
  Move(label, textLeft, margin + (topHeight - textSize.cy) / 2, textSize.cx, textSize.cy);

  HWND focus = nullptr;
  int x = (clientWidth - rowWidth) / 2;
  for (size_t i = 0; i < request.buttons.size(); ++i) {
    const bool isDefault = request.buttons[i].result == request.defaultButton;
    const int id = kFirstButtonId + static_cast<int>(i);
    HWND button =
        Child(dialog, L"BUTTON", captions[i],
              WS_TABSTOP | (i == 0 ? WS_GROUP : 0) | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
              id, state.font);
    Move(button, x, buttonsTop, widths[i], buttonHeight);
    x += widths[i] + buttonGap;
    if (isDefault) {
      SendMessageW(dialog, DM_SETDEFID, static_cast<WPARAM>(id), 0);
      focus = button;
    }
  }
  if (request.escapeButton == DialogResult::None)
    EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);

  // Centred on the screen's work area.
  RECT frame{0, 0, clientWidth, clientHeight};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
  const int w = frame.right - frame.left;
  const int h = frame.bottom - frame.top;
  RECT area;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  SetWindowPos(dialog, HWND_TOP, area.left + (area.right - area.left - w) / 2,
               area.top + (area.bottom - area.top - h) / 2, w, h, 0);

  MessageBeep(Sound(request.icon));
  if (focus == nullptr) focus = GetNextDlgTabItem(dialog, nullptr, FALSE);
  if (focus != nullptr) SetFocus(focus);
  return FALSE;
}

// The dialog's end code: the answer's value plus one (0 and -1 mean failure).
INT_PTR CALLBACK BoxProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<BoxState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      return InitBox(dialog, *reinterpret_cast<BoxState*>(lParam));
    case WM_COMMAND: {
      if (state == nullptr || HIWORD(wParam) != BN_CLICKED) return FALSE;
      const int id = LOWORD(wParam);
      const MessageBoxRequest& request = *state->request;
      if (id == IDCANCEL) {
        // Escape and the close box.
        if (request.escapeButton != DialogResult::None)
          EndDialog(dialog, static_cast<INT_PTR>(request.escapeButton) + 1);
        return TRUE;
      }
      const int index = id - kFirstButtonId;
      if (index >= 0 && index < static_cast<int>(request.buttons.size()))
        EndDialog(dialog,
                  static_cast<INT_PTR>(request.buttons[static_cast<size_t>(index)].result) + 1);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// A dialog template without controls: the box creates them itself, sized
// for their texts.
std::vector<DWORD> EmptyTemplate() {
  // 64 zeroed bytes hold the 18-byte header and the three words after it. Without DS_SETFONT no
  // font data is expected there.
  std::vector<DWORD> buffer(16, 0);  // DWORD-aligned, as a template must be
  auto* dt = reinterpret_cast<DLGTEMPLATE*>(buffer.data());
  dt->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFOREGROUND;
  dt->dwExtendedStyle = WS_EX_DLGMODALFRAME;
  dt->cdit = 0;
  // Menu, class and title follow as empty strings: three zero words.
  return buffer;
}

}  // namespace

DialogResult ShowMessageBox(const MessageBoxRequest& request) {
  BoxState state{&request};
  const std::vector<DWORD> dialogTemplate = EmptyTemplate();
  const INT_PTR code = DialogBoxIndirectParamW(
      GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(dialogTemplate.data()),
      GetActiveWindow(), BoxProc, reinterpret_cast<LPARAM>(&state));
  if (state.font != nullptr) DeleteObject(state.font);
  if (code <= 0) return DialogResult::None;
  return static_cast<DialogResult>(code - 1);
}

}  // namespace ui::win32
