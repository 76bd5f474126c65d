// The application's message boxes in plain Win32 (under Wine in this build):
// what a box shows, where it stands, and how it answers the keys a user
// presses on it. The keys are posted to the box from a thread timer that
// its own modal loop dispatches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/windows_api.h"
#include "ui/message_box.h"
#include "ui/win32/win32_message_box.h"

namespace {

using ui::DialogResult;
using ui::MessageButtons;
using ui::MessageKind;

struct Seen {
  std::wstring caption;
  std::wstring text;
  std::vector<std::wstring> buttons;
  std::wstring focused;
  bool icon = false;
  RECT frame{};
};

// What the timer is to press, and what it saw of the box.
struct Driver {
  Driver(std::vector<UINT> m, std::vector<WPARAM> k) : messages(std::move(m)), keys(std::move(k)) {}
  std::vector<UINT> messages;  // posted to the box's focused button
  std::vector<WPARAM> keys;
  bool toBox = false;  // to the box itself instead
  Seen seen;
  bool pressed = false;
};
Driver* gDriver = nullptr;

BOOL CALLBACK FindBox(HWND hwnd, LPARAM out) {
  wchar_t cls[16] = {};
  GetClassNameW(hwnd, cls, 16);
  if (!IsWindowVisible(hwnd) || std::wstring(cls) != L"#32770") return TRUE;
  *reinterpret_cast<HWND*>(out) = hwnd;
  return FALSE;
}

std::wstring TextOf(HWND hwnd) {
  wchar_t text[256] = {};
  GetWindowTextW(hwnd, text, 256);
  return text;
}

void CALLBACK Press(HWND, UINT, UINT_PTR id, DWORD) {
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
  if (box == nullptr) return;  // not up yet: the timer comes again
  KillTimer(nullptr, id);
  Driver& d = *gDriver;
  d.seen.caption = TextOf(box);
  GetWindowRect(box, &d.seen.frame);
  HWND focus = nullptr;
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t cls[16] = {};
    GetClassNameW(child, cls, 16);
    const std::wstring kind = cls;
    if (_wcsicmp(kind.c_str(), L"Button") == 0) {
      d.seen.buttons.push_back(TextOf(child));
      if (focus == nullptr || (GetWindowLongPtrW(child, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON)
        focus = child;
    } else if (_wcsicmp(kind.c_str(), L"Static") == 0) {
      if (SendMessageW(child, STM_GETICON, 0, 0) != 0) {
        d.seen.icon = true;
      } else if (!TextOf(child).empty()) {
        d.seen.text = TextOf(child);
      }
    }
  }
  // The focus lies on the default button; the keys go where the user's
  // would (not to whatever has the desktop's focus: other tests' windows
  // may hold it).
  d.seen.focused = TextOf(focus);
  for (size_t i = 0; i < d.messages.size(); ++i)
    PostMessageW(d.toBox ? box : focus, d.messages[i], d.keys[i], 0);
  d.pressed = true;
}

DialogResult Answer(const ui::MessageBoxRequest& request, Driver& driver) {
  gDriver = &driver;
  EXPECT_NE(SetTimer(nullptr, 0, 1, Press), 0u);
  const DialogResult result = ui::win32::ShowMessageBox(request);
  gDriver = nullptr;
  EXPECT_TRUE(driver.pressed);
  return result;
}

struct Case {
  const char* name;
  MessageButtons buttons;
  std::vector<UINT> messages;
  std::vector<WPARAM> keys;
  DialogResult expected;
};

class MessageBoxKeys : public ::testing::TestWithParam<Case> {};

TEST_P(MessageBoxKeys, AnswerAsTheUserMeansThem) {
  const Case& c = GetParam();
  Driver driver{c.messages, c.keys};
  EXPECT_EQ(Answer(ui::AppMessage(MessageKind::Confirmation, "Frage?", c.buttons), driver),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Win32, MessageBoxKeys,
    ::testing::Values(
        Case{
            "YesNoEnterIsYes", MessageButtons::YesNo, {WM_KEYDOWN}, {VK_RETURN}, DialogResult::Yes},
        Case{"YesNoEscapeIsNo", MessageButtons::YesNo, {WM_KEYDOWN}, {VK_ESCAPE}, DialogResult::No},
        Case{"YesNoAccessKeyJ", MessageButtons::YesNo, {WM_CHAR}, {L'j'}, DialogResult::Yes},
        Case{"YesNoAccessKeyN", MessageButtons::YesNo, {WM_CHAR}, {L'n'}, DialogResult::No},
        Case{"YesNoSpaceOnTheFocusIsYes",
             MessageButtons::YesNo,
             {WM_KEYDOWN, WM_KEYUP},
             {VK_SPACE, VK_SPACE},
             DialogResult::Yes},
        // The focused button becomes the one Enter presses.
        Case{"YesNoTabThenEnterIsNo",
             MessageButtons::YesNo,
             {WM_KEYDOWN, WM_KEYDOWN},
             {VK_TAB, VK_RETURN},
             DialogResult::No},
        Case{"OkEnterIsOk", MessageButtons::Ok, {WM_KEYDOWN}, {VK_RETURN}, DialogResult::Ok},
        Case{"OkEscapeIsOk", MessageButtons::Ok, {WM_KEYDOWN}, {VK_ESCAPE}, DialogResult::Ok}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(MessageBoxWin32, ShowsCaptionTextIconAndButtonsCentredOnTheScreen) {
  Driver driver{{WM_KEYDOWN}, {VK_ESCAPE}};
  const std::string text = "Die angegebene Datei existiert bereits. Soll sie überschrieben werden?";
  EXPECT_EQ(Answer(ui::AppMessage(MessageKind::Confirmation, text, MessageButtons::YesNo), driver),
            DialogResult::No);
  EXPECT_EQ(driver.seen.caption, L"Bestätigung");
  EXPECT_EQ(driver.seen.text,
            L"Die angegebene Datei existiert bereits. Soll sie überschrieben werden?");
  EXPECT_EQ(driver.seen.buttons, (std::vector<std::wstring>{L"&Ja", L"&Nein"}));
  EXPECT_EQ(driver.seen.focused, L"&Ja");
  EXPECT_TRUE(driver.seen.icon);
  RECT area;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  const RECT& f = driver.seen.frame;
  EXPECT_LE(std::abs((f.left + f.right) - (area.left + area.right)), 1);
  EXPECT_LE(std::abs((f.top + f.bottom) - (area.top + area.bottom)), 1);
}

TEST(MessageBoxWin32, TheCloseBoxAnswersAsEscapeDoes) {
  Driver driver{{WM_SYSCOMMAND}, {SC_CLOSE}};
  driver.toBox = true;  // as the title bar's close box sends it
  EXPECT_EQ(Answer(ui::AppMessage(MessageKind::Warning, "w", MessageButtons::YesNo), driver),
            DialogResult::No);
}

TEST(MessageBoxWin32, TheStandardExceptionDisplayShowsTheTitleAndTheFullStop) {
  Driver driver{{WM_KEYDOWN}, {VK_RETURN}};
  EXPECT_EQ(
      Answer(ui::ExceptionBox("Tessrin", "Das Verzeichnis kann nicht erstellt werden"), driver),
      DialogResult::Ok);
  EXPECT_EQ(driver.seen.caption, L"Tessrin");
  EXPECT_EQ(driver.seen.text, L"Das Verzeichnis kann nicht erstellt werden.");
  EXPECT_EQ(driver.seen.buttons, (std::vector<std::wstring>{L"OK"}));
  EXPECT_TRUE(driver.seen.icon);
}

}  // namespace
