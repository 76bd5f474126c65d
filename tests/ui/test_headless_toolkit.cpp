// The headless toolkit as tests use it: scripted modal boxes that serve the
// UI thread while open, guarded handlers, start and end of the application,
// controls that read back their state.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "ui/anchors.h"
#include "ui/headless/headless_form.h"
#include "ui/headless/headless_toolkit.h"

namespace {

using ui::DialogResult;
using ui::MessageButtons;
using ui::MessageKind;
using ui::headless::HeadlessButton;
using ui::headless::HeadlessForm;
using ui::headless::HeadlessToolkit;

// Synchronize blocks the worker until the UI thread serves it, and the only thing here that serves
// is the box's own loop. If an open box served nothing, worker.join() would wait forever, since
// the test never pumps by itself.
TEST(ModalBox, ServesAWaitingHandOverWhileItIsOpen) {
  HeadlessToolkit toolkit;
  bool ranInsideBox = false;
  bool boxOpen = false;
  std::thread worker([&] { toolkit.MainThread().Synchronize([&] { ranInsideBox = boxOpen; }); });
  // The hand-over is queued before the box opens.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (toolkit.Headless().PendingRequests() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_EQ(toolkit.Headless().PendingRequests(), 1u);
  toolkit.ExpectMessage(DialogResult::Ok);
  // A plain bool is enough: the handed-over work reads it on the UI thread, the same thread that
  // sets and clears it around the box. ranInsideBox is read only after the join.
  boxOpen = true;
  toolkit.ShowMessage(MessageKind::Warning, "Es wurde keine Zieldatei angegeben");
  boxOpen = false;
  worker.join();
  EXPECT_TRUE(ranInsideBox);
}

TEST(ModalBox, RunsTheScriptCallbackWhileOpenAndGivesTheScriptedAnswer) {
  HeadlessToolkit toolkit;
  auto timer = toolkit.CreateTimer();
  timer->SetInterval(100);
  int ticks = 0;
  timer->SetOnTimer([&] { ++ticks; });
  // The script is a queue with one entry per box, used in the order given. Time is virtual, so the
  // timer fires only because this callback advances it, and 100 ms against an interval of 100
  // gives exactly one tick.
  toolkit.ExpectMessage(DialogResult::No, [&] { toolkit.Advance(100); });  // ticks inside the box
  toolkit.ExpectMessageEscape();
  toolkit.ExpectMessage(DialogResult::Yes);
  EXPECT_EQ(toolkit.ShowMessage(MessageKind::Confirmation, "?", MessageButtons::YesNo),
            DialogResult::No);
  EXPECT_EQ(ticks, 1);
  // Takes the escape entry: with Yes and No buttons, escape means No.
  EXPECT_EQ(toolkit.ShowMessage(MessageKind::Confirmation, "?", MessageButtons::YesNo),
            DialogResult::No);
  EXPECT_EQ(toolkit.ShowMessage(MessageKind::Confirmation, "?", MessageButtons::YesNo),
            DialogResult::Yes);
  EXPECT_EQ(toolkit.PendingAnswers(), 0u);
  ASSERT_EQ(toolkit.Messages().size(), 3u);
  EXPECT_EQ(toolkit.Messages()[1].answer, DialogResult::No);
}

TEST(ModalBox, AnUnexpectedBoxOrAnswerIsReported) {
  HeadlessToolkit toolkit;
  std::vector<std::string> reports;
  // Collects one report per mismatch. The three cases below differ in how the script fails to
  // match: it is empty, it names a button the box lacks, or it holds an answer for the other kind
  // of dialog.
  toolkit.SetUnexpectedHandler([&](const std::string& what) { reports.push_back(what); });
  // No script at all: reported, answered with the escape button.
  EXPECT_EQ(toolkit.ShowMessage(MessageKind::Confirmation, "Soll er erstellt werden?",
                                MessageButtons::YesNo),
            DialogResult::No);
  // A box without the scripted button.
  toolkit.ExpectMessage(DialogResult::Yes);
  EXPECT_EQ(toolkit.ShowMessage(MessageKind::Warning, "w"), DialogResult::Ok);
  // A file dialog where a box was expected.
  toolkit.ExpectMessage(DialogResult::Ok);
  auto dialog = toolkit.CreateOpenDialog();
  // A mismatched file dialog behaves as if cancelled, so the code that opened it takes its
  // ordinary cancel path.
  EXPECT_FALSE(dialog->Execute());
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_NE(reports[0].find("Soll er erstellt werden?"), std::string::npos);
}

TEST(FileDialog, RecordsItsSettingsAndReturnsTheScriptedName) {
  HeadlessToolkit toolkit;
  auto dialog = toolkit.CreateOpenDialog();
  dialog->SetFileName("C:\\Daten\\log.bin");
  dialog->SetFilter("Alle Dateien|*.*");
  dialog->SetOptions(ui::OptionHideReadOnly | ui::OptionPathMustExist);
  // std::nullopt scripts a cancel, after which the dialog must still hold the name it was given.
  toolkit.ExpectFileDialog(std::nullopt);
  toolkit.ExpectFileDialog("/tmp/neu.bin");
  EXPECT_FALSE(dialog->Execute());
  EXPECT_EQ(dialog->FileName(), "C:\\Daten\\log.bin");
  EXPECT_TRUE(dialog->Execute());
  EXPECT_EQ(dialog->FileName(), "/tmp/neu.bin");
  ASSERT_EQ(toolkit.FileDialogs().size(), 2u);
  // Each Execute records the settings as they were at that moment, so the first entry keeps the
  // old name although the dialog has since taken on the chosen one.
  EXPECT_EQ(toolkit.FileDialogs()[0].fileName, "C:\\Daten\\log.bin");
  EXPECT_EQ(toolkit.FileDialogs()[0].filter, "Alle Dateien|*.*");
  EXPECT_EQ(toolkit.FileDialogs()[0].options, ui::OptionHideReadOnly | ui::OptionPathMustExist);
  EXPECT_EQ(toolkit.FileDialogs()[1].chosen, "/tmp/neu.bin");
}

// Member order matters: the form is made from the toolkit and the reference from the form, and
// destruction runs in reverse, so the form goes before its toolkit. The cast to a reference throws
// std::bad_cast if the toolkit ever hands out another kind of form.
struct FormFixture : ::testing::Test {
  HeadlessToolkit toolkit;
  std::unique_ptr<ui::Form> form = toolkit.CreateForm();
  HeadlessForm& headless = dynamic_cast<HeadlessForm&>(*form);
  void SetUp() override { toolkit.SetTitle("Tessrin"); }
};

TEST_F(FormFixture, AnErrorEscapingAClickIsShownAndTheProgramGoesOn) {
  auto& button = dynamic_cast<HeadlessButton&>(form->AddButton());
  int clicks = 0;
  button.SetOnClick([&] {
    ++clicks;
    throw std::runtime_error("Port nicht offen");
  });
  toolkit.ExpectMessage(DialogResult::Ok);
  toolkit.ExpectMessage(DialogResult::Ok);
  // The result says whether the button took the click, not whether the handler succeeded: it is
  // true although the handler throws, and false once the button is disabled, when the handler does
  // not run at all.
  EXPECT_TRUE(button.Click());
  EXPECT_TRUE(button.Click());
  EXPECT_EQ(clicks, 2);
  ASSERT_EQ(toolkit.Messages().size(), 2u);
  // The display adds the closing full stop; the exception's text has none.
  EXPECT_EQ(toolkit.Messages()[0].request.text, "Port nicht offen.");
  button.SetEnabled(false);
  EXPECT_FALSE(button.Click());
  EXPECT_EQ(clicks, 2);
}

TEST_F(FormFixture, TheCloseHandlerMayRefuseAndAnErrorInItKeepsTheFormOpen) {
  int calls = 0;
  // canClose must arrive as true, because the third call leaves it untouched and the form closes.
  // The first call refuses and the second throws.
  form->SetOnClose([&](bool& canClose) {
    ++calls;
    if (calls == 1) canClose = false;
    if (calls == 2) throw std::runtime_error("nach /x/Tessrin.ini kann nicht geschrieben werden");
  });
  form->Show();
  // A refusal is silent: no answer is scripted for it, and the count below finds only the box of
  // the second attempt.
  EXPECT_FALSE(form->Close());
  EXPECT_TRUE(form->Visible());
  toolkit.ExpectMessage(DialogResult::Ok);
  EXPECT_FALSE(form->Close());
  EXPECT_TRUE(form->Visible());
  ASSERT_EQ(toolkit.Messages().size(), 1u);
  EXPECT_EQ(toolkit.Messages()[0].request.text,
            "nach /x/Tessrin.ini kann nicht geschrieben werden.");
  EXPECT_TRUE(form->Close());
  EXPECT_FALSE(form->Visible());
}

TEST_F(FormFixture, TerminateInTheCreateHandlerEndsBeforeTheFormIsShown) {
  form->SetOnCreate([&] {
    toolkit.ExpectMessage(DialogResult::Ok);
    toolkit.ShowMessage(MessageKind::Warning, "Es wurden keine installierten COM-Ports gefunden!");
    toolkit.Terminate(0);
  });
  form->FireCreate();
  // Terminate came before Run, so Run returns that exit code without showing the form or entering
  // a loop.
  EXPECT_EQ(toolkit.Run(*form), 0);
  EXPECT_TRUE(toolkit.Terminated());
  EXPECT_EQ(headless.ShowCount(), 0);
  EXPECT_EQ(toolkit.Messages().at(0).request.text,
            "Es wurden keine installierten COM-Ports gefunden!");
}

TEST_F(FormFixture, RunShowsTheFormAndReturnsTheExitCode) {
  // The callback takes the place of the event loop. Run calls it with the form already shown and
  // then returns the code passed to Terminate.
  toolkit.SetRunLoop([&] {
    EXPECT_TRUE(form->Visible());
    toolkit.Terminate(3);
  });
  EXPECT_EQ(toolkit.Run(*form), 3);
  EXPECT_EQ(headless.ShowCount(), 1);
}

TEST_F(FormFixture, AnErrorInTheCreateHandlerIsShown) {
  form->SetOnCreate([] { throw std::runtime_error("Registry error"); });
  toolkit.ExpectMessage(DialogResult::Ok);
  form->FireCreate();
  EXPECT_EQ(toolkit.Messages().at(0).request.text, "Registry error.");
}

TEST_F(FormFixture, PostedWorkRunsOnThePumpAndItsErrorsAreShown) {
  int runs = 0;
  toolkit.Post([&] { ++runs; });
  toolkit.Post([] { throw std::runtime_error("later"); });
  // Post only queues, even when called on the UI thread; nothing runs before Pump.
  EXPECT_EQ(runs, 0);
  toolkit.ExpectMessage(DialogResult::Ok);
  toolkit.Pump();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(toolkit.Messages().at(0).request.text, "later.");
}

TEST_F(FormFixture, ComboBoxKeepsInsertionOrderAndSelectsOnlyWhenAsked) {
  ui::ComboBox& combo = form->AddComboBox();
  combo.Add("1200", 4);
  combo.Add("2400", 5);
  EXPECT_EQ(combo.ItemIndex(), -1);
  EXPECT_EQ(combo.Text(), "");
  combo.SetItemIndex(1);
  EXPECT_EQ(combo.Text(), "2400");
  EXPECT_EQ(combo.ItemData(1), 5);
  // An index past the end clears the selection; it neither throws nor leaves item 1 selected.
  combo.SetItemIndex(7);
  EXPECT_EQ(combo.ItemIndex(), -1);
  EXPECT_EQ(combo.Text(), "");
}

TEST_F(FormFixture, FocusGoesToTheFirstEnabledControlInTabOrder) {
  // Tab orders are set against the order of creation, so a chain that merely followed creation
  // would fail. The label shares position 0 with a combo box and is still left out.
  form->AddLabel().SetTabOrder(0);  // a label never takes the focus
  ui::Edit& edit = form->AddEdit();
  edit.SetTabOrder(2);
  ui::ComboBox& second = form->AddComboBox();
  second.SetTabOrder(1);
  ui::ComboBox& first = form->AddComboBox();
  first.SetTabOrder(0);
  EXPECT_EQ(form->ActiveControl(), &first);
  EXPECT_EQ(headless.TabChain(), (std::vector<ui::Control*>{&first, &second, &edit}));
  first.SetEnabled(false);
  EXPECT_EQ(form->ActiveControl(), &second);
}

TEST_F(FormFixture, AnchoredControlsFollowAResize) {
  form->SetClientSize(353, 113);
  ui::Button& button = form->AddButton();
  button.SetBounds({276, 84, 73, 25});
  button.SetAnchors(ui::AnchorRight | ui::AnchorBottom);
  ui::Edit& edit = form->AddEdit();
  edit.SetBounds({68, 52, 253, 21});
  edit.SetAnchors(ui::AnchorLeft | ui::AnchorTop | ui::AnchorRight);
  // The form grows by 100 x 20. The button keeps its size and moves to 276 + 100 and 84 + 20; the
  // edit, held on both sides, stays put and widens to 253 + 100.
  EXPECT_TRUE(headless.UserResize(453, 133));
  EXPECT_EQ(button.Bounds(), (ui::Rect{376, 104, 73, 25}));
  EXPECT_EQ(edit.Bounds(), (ui::Rect{68, 52, 353, 21}));
  form->SetFixedSize(true);
  EXPECT_FALSE(headless.UserResize(353, 113));
}

struct AnchorCase {
  ui::Anchors anchors;
  ui::Rect expected;  // base {10, 20, 30, 40} in 100 x 100, resized to 200 x 150
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter, which
// would otherwise appear as raw bytes.
void PrintTo(const AnchorCase& c, std::ostream* os) { *os << "anchors " << c.anchors; }

class Anchoring : public ::testing::TestWithParam<AnchorCase> {};

TEST_P(Anchoring, KeepsTheAnchoredDistances) {
  EXPECT_EQ(ui::AnchoredBounds({10, 20, 30, 40}, 100, 100, GetParam().anchors, 200, 150),
            GetParam().expected);
}

// The parent grows by 100 x 50. Right and bottom anchors shift by that much, and opposite anchors
// stretch: 30 + 100 wide, 40 + 50 high. With no anchors the centre (25, 40) scales to (50, 60),
// which puts the corner at (50 - 15, 60 - 20).
INSTANTIATE_TEST_SUITE_P(
    Table, Anchoring,
    ::testing::Values(
        AnchorCase{ui::AnchorLeft | ui::AnchorTop, {10, 20, 30, 40}},
        AnchorCase{ui::AnchorRight | ui::AnchorBottom, {110, 70, 30, 40}},
        AnchorCase{ui::AnchorLeft | ui::AnchorRight | ui::AnchorTop, {10, 20, 130, 40}},
        AnchorCase{ui::AnchorTop | ui::AnchorBottom | ui::AnchorLeft, {10, 20, 30, 90}},
        AnchorCase{0, {35, 40, 30, 40}}));  // centres stay at 25 % and 40 %

TEST(Picture, TheBottomLeftColourBecomesTransparent) {
  const uint32_t grey = 0xFFC0C0C0, yellow = 0xFFFFFF00, black = 0xFF000000;
  // Indices run row by row from the top, so the third one is the bottom left pixel. It is grey,
  // hence the grey at top right is cleared too.
  const ui::Picture picture = ui::Picture::FromPalette(2, 2, {grey, yellow, black}, {1, 0, 0, 2});
  EXPECT_EQ(picture.pixels, (std::vector<uint32_t>{yellow, grey, grey, black}));
  const ui::Picture shown = ui::WithBottomLeftTransparent(picture);
  EXPECT_EQ(shown.pixels, (std::vector<uint32_t>{yellow, 0, 0, black}));
  // Index 1 lies outside a palette of one colour.
  EXPECT_THROW(ui::Picture::FromPalette(2, 2, {grey}, {0, 0, 0, 1}), std::invalid_argument);
}

// A glyph scaled for the screen: each new pixel takes the pixel under its
// centre, so 150 % repeats every other row and column and halving keeps
// every other one.
TEST(Picture, ScaledToTakesThePixelUnderEachCentre) {
  const uint32_t a = 0xFF0000AA, b = 0x00000000, c = 0xFF00CC00, d = 0xFFDD0000;
  const ui::Picture twoByTwo = ui::Picture::FromPalette(2, 2, {a, b, c, d}, {0, 1, 2, 3});
  // For a width of 3 the centres fall at 0.33, 1.0 and 1.67 of the source, giving columns 0, 1, 1.
  // A centre exactly on a border takes the later pixel, which is why 1 x 1 yields d.
  const struct {
    int width, height;
    std::vector<uint32_t> pixels;
  } cases[] = {
      {2, 2, {a, b, c, d}},
      {3, 3, {a, b, b, c, d, d, c, d, d}},
      {4, 2, {a, a, b, b, c, c, d, d}},
      {1, 1, {d}},
  };
  for (const auto& want : cases) {
    const ui::Picture scaled = ui::ScaledTo(twoByTwo, want.width, want.height);
    EXPECT_TRUE(scaled.Valid());
    EXPECT_EQ(scaled.width, want.width);
    EXPECT_EQ(scaled.pixels, want.pixels) << want.width << "x" << want.height;
  }
  // An empty target or source gives an invalid picture, not an exception, so callers have to ask
  // Valid().
  EXPECT_FALSE(ui::ScaledTo(twoByTwo, 0, 3).Valid());
  EXPECT_FALSE(ui::ScaledTo(ui::Picture{}, 3, 3).Valid());
}

}  // namespace
