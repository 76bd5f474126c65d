// The application's message boxes in plain Win32 (under Wine in this build):
// what a box shows, where it stands, and how it answers the keys a user
// presses on it (posted from inside its own modal loop: the driver).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/windows_api.h"
#include "tests/ui/support/win32_message_box_driver.h"
#include "ui/message_box.h"

namespace {

using ui::DialogResult;
using ui::MessageButtons;
using ui::MessageKind;

using Driver = ui::win32::testing::BoxDriver;
using ui::win32::testing::AnswerBox;

// Opens message boxes through Win32 and compares the answer they return, and in some tests what
// they displayed, with what is expected. A test fills a BoxDriver with window messages and their
// WPARAM values, then AnswerBox runs the request with that driver and returns the chosen
// DialogResult. The driver must be filled before the call, and its seen record is read only after
// it.
struct Case {
  // Becomes the suffix of the test's name through the generator at the end of the table, so it
  // must be unique and hold only letters, digits and underscores.
  const char* name;
  MessageButtons buttons;
  // Runs parallel to keys: messages[i] goes with keys[i], so both lists need the same length.
  std::vector<UINT> messages;
  std::vector<WPARAM> keys;
  DialogResult expected;
};

class MessageBoxKeys : public ::testing::TestWithParam<Case> {};

TEST_P(MessageBoxKeys, AnswerAsTheUserMeansThem) {
  const Case& c = GetParam();
  Driver driver{c.messages, c.keys};
  EXPECT_EQ(AnswerBox(ui::AppMessage(MessageKind::Confirmation, "Frage?", c.buttons), driver),
            c.expected);
}

// The j and n rows rely on the ampersands in "&Ja" and "&Nein". Space needs both its key-down and
// its key-up, since a Win32 button clicks on the release. Tab moves the focus from Ja to Nein,
// which is why the Enter after it answers No.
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
  EXPECT_EQ(AnswerBox(ui::AppMessage(MessageKind::Confirmation, text, MessageButtons::YesNo), driver),
            DialogResult::No);
  EXPECT_EQ(driver.seen.caption, L"Bestätigung");
  EXPECT_EQ(driver.seen.text,
            L"Die angegebene Datei existiert bereits. Soll sie überschrieben werden?");
  // The captions are read with their ampersands, as the buttons hold them.
  EXPECT_EQ(driver.seen.buttons, (std::vector<std::wstring>{L"&Ja", L"&Nein"}));
  EXPECT_EQ(driver.seen.focused, L"&Ja");
  EXPECT_TRUE(driver.seen.icon);
  RECT area;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  const RECT& f = driver.seen.frame;
  // Sums of opposite edges are twice the centre, which avoids rounding: a box from 759 to 1160 in
  // an area from 0 to 1920 gives 1919 against 1920. The tolerance of 1 is thus half a pixel, as an
  // odd width needs.
  EXPECT_LE(std::abs((f.left + f.right) - (area.left + area.right)), 1);
  EXPECT_LE(std::abs((f.top + f.bottom) - (area.top + area.bottom)), 1);
}

TEST(MessageBoxWin32, TheCloseBoxAnswersAsEscapeDoes) {
  // For WM_SYSCOMMAND the WPARAM carries the command, so SC_CLOSE takes the place of a key here.
  Driver driver{{WM_SYSCOMMAND}, {SC_CLOSE}};
  driver.toBox = true;  // as the title bar's close box sends it
  EXPECT_EQ(AnswerBox(ui::AppMessage(MessageKind::Warning, "w", MessageButtons::YesNo), driver),
            DialogResult::No);
}

TEST(MessageBoxWin32, TheStandardExceptionDisplayShowsTheTitleAndTheFullStop) {
  Driver driver{{WM_KEYDOWN}, {VK_RETURN}};
  EXPECT_EQ(
      AnswerBox(ui::ExceptionBox("Tessrin", "Das Verzeichnis kann nicht erstellt werden"), driver),
      DialogResult::Ok);
  EXPECT_EQ(driver.seen.caption, L"Tessrin");
  EXPECT_EQ(driver.seen.text, L"Das Verzeichnis kann nicht erstellt werden.");
  EXPECT_EQ(driver.seen.buttons, (std::vector<std::wstring>{L"OK"}));
  EXPECT_TRUE(driver.seen.icon);
}

}  // namespace
