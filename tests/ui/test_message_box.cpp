// The application's message kinds and the standard exception display.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "cport/errors.h"
#include "ui/headless/headless_toolkit.h"
#include "ui/message_box.h"

namespace {

using ui::DialogResult;
using ui::MessageButtons;
using ui::MessageIcon;
using ui::MessageKind;

// Checks the requests the application builds for its message boxes and the way exceptions are
// turned into such boxes. Two parameterized suites run tables of rows through
// ui::ExceptionDisplayText and ui::AppMessage, which need no toolkit. The last two tests use a
// HeadlessToolkit: answers are queued with ExpectMessage first, then exceptions go in through
// ShowException or the main thread's HandleException, and the recorded requests are read back from
// Messages().
struct StopCase {
  std::string message;
  std::string shown;
};

// Google Test finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of StopCase. The quotes make an empty message or a trailing space visible in a failure report.
void PrintTo(const StopCase& c, std::ostream* os) { *os << '"' << c.message << '"'; }

class FullStopRule : public ::testing::TestWithParam<StopCase> {};

TEST_P(FullStopRule, AppendsAFullStopOnlyAfterACharacterSortingAfterIt) {
  EXPECT_EQ(ui::ExceptionDisplayText(GetParam().message), GetParam().shown);
}

// The last byte is compared with "." (0x2E): "/" (0x2F) and "0" (0x30) sort after it and gain a
// full stop, while "-" (0x2D), ")" (0x29) and the space (0x20) do not. A final "." is equal, not
// greater, so it is not doubled, and an empty message stays empty.
INSTANTIATE_TEST_SUITE_P(
    Table, FullStopRule,
    ::testing::Values(StopCase{"x", "x."}, StopCase{"x!", "x!"}, StopCase{"x)", "x)"},
                      StopCase{"x.", "x."}, StopCase{"", ""}, StopCase{"x-", "x-"},
                      StopCase{"x ", "x "}, StopCase{"x/", "x/."}, StopCase{"x0", "x0."},
                      StopCase{"Größe", "Größe."},  // a byte of a UTF-8 sequence sorts after "."
                      StopCase{"Das Verzeichnis kann nicht erstellt werden",
                               "Das Verzeichnis kann nicht erstellt werden."}));

// A row pairs the two inputs of AppMessage, kind and buttons, with the request expected from them.
// The inputs act independently: Warning appears with Ok and with YesNo, keeping its caption and
// icon while the buttons and their roles change.
struct KindCase {
  MessageKind kind;
  MessageButtons buttons;
  std::string caption;
  MessageIcon icon;
  // Compared in order, so the sequence of the buttons counts; the ampersand marking the access key
  // is part of the caption.
  std::vector<std::string> captions;
  DialogResult defaultButton;
  DialogResult escapeButton;
};

void PrintTo(const KindCase& c, std::ostream* os) {
  *os << c.caption << " " << c.captions.size() << " buttons";
}

class MessageKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(MessageKinds, GiveCaptionIconButtonsDefaultAndEscape) {
  const KindCase& c = GetParam();
  // The text ends in a letter, where ExceptionDisplayText would append a full stop, so this input
  // tells the two functions apart.
  const ui::MessageBoxRequest request = ui::AppMessage(c.kind, "Text ohne Punkt", c.buttons);
  EXPECT_EQ(request.text, "Text ohne Punkt");  // unchanged: no full stop
  EXPECT_EQ(request.caption, c.caption);
  EXPECT_EQ(request.icon, c.icon);
  std::vector<std::string> captions;
  for (const ui::MessageButton& b : request.buttons) captions.push_back(b.caption);
  EXPECT_EQ(captions, c.captions);
  EXPECT_EQ(request.defaultButton, c.defaultButton);
  EXPECT_EQ(request.escapeButton, c.escapeButton);
}

// With a single OK button the default and the escape button are the same; with YesNo they part,
// Yes being the default and No the answer to Escape.
INSTANTIATE_TEST_SUITE_P(Table, MessageKinds,
                         ::testing::Values(KindCase{MessageKind::Warning,
                                                    MessageButtons::Ok,
                                                    "Warnung",
                                                    MessageIcon::Warning,
                                                    {"OK"},
                                                    DialogResult::Ok,
                                                    DialogResult::Ok},
                                           KindCase{MessageKind::Error,
                                                    MessageButtons::Ok,
                                                    "Fehler",
                                                    MessageIcon::Error,
                                                    {"OK"},
                                                    DialogResult::Ok,
                                                    DialogResult::Ok},
                                           KindCase{MessageKind::Confirmation,
                                                    MessageButtons::YesNo,
                                                    "Bestätigung",
                                                    MessageIcon::Question,
                                                    {"&Ja", "&Nein"},
                                                    DialogResult::Yes,
                                                    DialogResult::No},
                                           KindCase{MessageKind::Warning,
                                                    MessageButtons::YesNo,
                                                    "Warnung",
                                                    MessageIcon::Warning,
                                                    {"&Ja", "&Nein"},
                                                    DialogResult::Yes,
                                                    DialogResult::No}));

TEST(ExceptionDisplay, ShowsTheErrorUnderTheApplicationTitleWithItsFullStop) {
  ui::headless::HeadlessToolkit toolkit;
  toolkit.SetTitle("Tessrin");
  // One answer for each of the three exceptions below, queued beforehand because a headless box
  // has no user to press its button.
  toolkit.ExpectMessage(DialogResult::Ok);
  toolkit.ExpectMessage(DialogResult::Ok);
  toolkit.ExpectMessage(DialogResult::Ok);
  toolkit.ShowException(
      std::make_exception_ptr(std::runtime_error("Das Verzeichnis kann nicht erstellt werden")));
  toolkit.ShowException(std::make_exception_ptr(cport::EComPort(cport::CError_OpenFailed, 2)));
  // An int does not derive from std::exception and has no what(); some text must still be shown,
  // but its wording is left open.
  toolkit.ShowException(std::make_exception_ptr(42));
  // Fatal on failure, because the indexing below needs three records.
  ASSERT_EQ(toolkit.Messages().size(), 3u);
  const ui::MessageBoxRequest& first = toolkit.Messages()[0].request;
  EXPECT_EQ(first.caption, "Tessrin");
  EXPECT_EQ(first.icon, MessageIcon::Error);
  ASSERT_EQ(first.buttons.size(), 1u);
  EXPECT_EQ(first.buttons[0].caption, "OK");
  EXPECT_EQ(first.text, "Das Verzeichnis kann nicht erstellt werden.");
  // The component's message ends in ")": no full stop.
  const std::string port = toolkit.Messages()[1].request.text;
  EXPECT_EQ(port.back(), ')') << port;
  EXPECT_FALSE(toolkit.Messages()[2].request.text.empty());
}

TEST(ExceptionDisplay, ErrorsHandedToTheUiThreadServicesAreShownToo) {
  ui::headless::HeadlessToolkit toolkit;
  toolkit.SetTitle("Tessrin");
  toolkit.ExpectMessage(DialogResult::Ok);
  // The second way into the exception display; it must give the same caption and the same full
  // stop as ShowException.
  toolkit.MainThread().HandleException(
      std::make_exception_ptr(std::runtime_error("Device has been disconnected")));
  ASSERT_EQ(toolkit.Messages().size(), 1u);
  EXPECT_EQ(toolkit.Messages()[0].request.text, "Device has been disconnected.");
  EXPECT_EQ(toolkit.Messages()[0].request.caption, "Tessrin");
}

}  // namespace
