// The Qt backend in real widgets (offscreen): the timer wrapper, message
// boxes, a form with controls at given geometry, and the application loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/qt_test_support.h"
#include "ui/qt/qt_timer.h"
#include "ui/qt/qt_toolkit.h"

namespace {

using ui::DialogResult;
using ui::qt::NativeWidget;
using ui::qt::QtTimer;
using ui::qt::QtToolkit;
using ui::qt::testing::SpinUntil;
using ui::qt::testing::WhenModal;

// Runs the Qt backend on real widgets and compares what the toolkit's own interface reports with
// the state of the native widgets, reached through NativeWidget. Calls that open a modal box
// block, so a WhenModal driver is installed first to read the box and press a key. Where Qt
// delivers something later, SpinUntil runs the event loop until it has happened. The tests cover
// timers, message boxes, a form with its controls, closing and ending the application loop, and a
// label whose text changes quickly.
struct QtFixture : ::testing::Test {
  QtToolkit toolkit;
  void SetUp() override { toolkit.SetTitle("Tessrin"); }
};

// ------------------------------------------------------------------ timer

TEST_F(QtFixture, RearmingARunningTimerKeepsItsCountdown) {
  auto timer = toolkit.CreateTimer();
  const QTimer& native = dynamic_cast<QtTimer&>(*timer).Native();
  timer->SetOnTimer([] {});
  // Long enough that no tick can fall into the test, which looks at the remaining time alone.
  timer->SetInterval(60000);
  ASSERT_TRUE(native.isActive());
  // Lets the remaining time fall clearly below the full period, so that a restart would show.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const int before = native.remainingTime();
  ASSERT_LT(before, 60000);
  timer->SetInterval(60000);  // equal: nothing
  timer->SetEnabled(true);    // equal: nothing
  // A restarted countdown would be back near 60000 and thus above the value taken before.
  EXPECT_LE(native.remainingTime(), before);
  timer->SetInterval(120000);  // new period: restarted with it
  // More than the old period can remain only if the new one is in effect.
  EXPECT_GT(native.remainingTime(), 60000);
  timer->SetEnabled(false);
  EXPECT_FALSE(native.isActive());
}

TEST_F(QtFixture, TicksRunInsideAModalBoxAndTheirErrorsAreShown) {
  auto timer = toolkit.CreateTimer();
  int ticks = 0;
  timer->SetInterval(5);
  timer->SetOnTimer([&] {
    // Stopped before anything else, so that the 5 ms period brings no second tick while the box is
    // closing.
    timer->SetEnabled(false);
    ++ticks;
    if (QWidget* box = QApplication::activeModalWidget()) QTest::keyClick(box, Qt::Key_Escape);
  });
  // Blocks until the box is closed, so it returns only because the timer keeps ticking inside the
  // modal loop.
  toolkit.ShowMessage(ui::MessageKind::Warning, "w");  // closed by the tick
  EXPECT_EQ(ticks, 1);

  // Replaces the handler while the timer is stopped; it runs again once SetEnabled(true) is
  // called, after the driver is ready.
  timer->SetOnTimer([&] {
    timer->SetEnabled(false);
    throw std::runtime_error("Beim Zugriff");
  });
  QString caption, text;
  WhenModal driver([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle();
    text = box->text();
    QTest::keyClick(box, Qt::Key_Escape);
  });
  timer->SetEnabled(true);
  // Nothing blocks here, so the test runs the event loop itself. It waits for the box to be gone
  // as well, since the driver fires while the box is still open.
  EXPECT_TRUE(
      SpinUntil([&] { return driver.Fired() && QApplication::activeModalWidget() == nullptr; }));
  EXPECT_EQ(caption, "Tessrin");
  EXPECT_EQ(text, "Beim Zugriff.");
}

// ----------------------------------------------------------- message box

struct BoxCase {
  ui::MessageKind kind;
  ui::MessageButtons buttons;
  Qt::Key key;
  QString caption;
  QMessageBox::Icon icon;
  QStringList captions;
  QString defaultCaption;
  DialogResult answer;
};

// Caption and key together tell the rows apart, as Confirmation appears with both Escape and
// Enter.
void PrintTo(const BoxCase& c, std::ostream* os) {
  *os << c.caption.toStdString() << (c.key == Qt::Key_Escape ? " Escape" : " Enter");
}

// Takes the toolkit from QtFixture and the rows from WithParamInterface, because TestWithParam
// would bring in a second ::testing::Test base.
class QtMessageBoxes : public QtFixture, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(QtMessageBoxes, ShowCaptionIconButtonsAndAnswerTheKey) {
  const BoxCase& c = GetParam();
  QString caption, text, defaultCaption;
  QStringList captions;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QPoint centre, screenCentre;
  WhenModal driver([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle();
    text = box->text();
    icon = box->icon();
    for (QAbstractButton* b : box->buttons()) captions << b->text();
    // The order of the buttons follows the platform style, so both lists are sorted before they
    // are compared.
    captions.sort();
    if (box->defaultButton() != nullptr) defaultCaption = box->defaultButton()->text();
    // Read while the box is open, because its geometry and screen cannot be asked for after it has
    // closed.
    centre = box->frameGeometry().center();
    screenCentre = box->screen()->availableGeometry().center();
    // Comes last, since the key closes the box whose properties are read above.
    QTest::keyClick(box, c.key);
  });
  const DialogResult answer =
      toolkit.ShowMessage(c.kind, "Soll sie überschrieben werden?", c.buttons);
  // Fatal, because without the driver the captured values would still be the initial ones.
  ASSERT_TRUE(driver.Fired());
  EXPECT_EQ(answer, c.answer);
  EXPECT_EQ(caption, c.caption);
  EXPECT_EQ(text, "Soll sie überschrieben werden?");  // unchanged
  EXPECT_EQ(icon, c.icon);
  QStringList expected = c.captions;
  expected.sort();
  EXPECT_EQ(captions, expected);
  EXPECT_EQ(defaultCaption, c.defaultCaption);
  // Integer centres are rounded, so a difference of one pixel in each direction is allowed, which
  // makes 2 in Manhattan length.
  EXPECT_LE((centre - screenCentre).manhattanLength(), 2);
}

// The two Confirmation rows differ only in the key: Escape must give No although "&Ja" is the
// default button, and Enter must give that default.
INSTANTIATE_TEST_SUITE_P(Table, QtMessageBoxes,
                         ::testing::Values(BoxCase{ui::MessageKind::Confirmation,
                                                   ui::MessageButtons::YesNo,
                                                   Qt::Key_Escape,
                                                   "Bestätigung",
                                                   QMessageBox::Question,
                                                   {"&Ja", "&Nein"},
                                                   "&Ja",
                                                   DialogResult::No},
                                           BoxCase{ui::MessageKind::Confirmation,
                                                   ui::MessageButtons::YesNo,
                                                   Qt::Key_Return,
                                                   "Bestätigung",
                                                   QMessageBox::Question,
                                                   {"&Ja", "&Nein"},
                                                   "&Ja",
                                                   DialogResult::Yes},
                                           BoxCase{ui::MessageKind::Warning,
                                                   ui::MessageButtons::Ok,
                                                   Qt::Key_Escape,
                                                   "Warnung",
                                                   QMessageBox::Warning,
                                                   {"OK"},
                                                   "OK",
                                                   DialogResult::Ok},
                                           BoxCase{ui::MessageKind::Error,
                                                   ui::MessageButtons::Ok,
                                                   Qt::Key_Escape,
                                                   "Fehler",
                                                   QMessageBox::Critical,
                                                   {"OK"},
                                                   "OK",
                                                   DialogResult::Ok}));

// ------------------------------------------------------------------- form

TEST_F(QtFixture, AFormWithControlsAtGivenGeometryRenders) {
  auto form = toolkit.CreateForm();
  form->SetCaption("Tessrin");
  form->SetClientSize(353, 113);
  form->SetFramePosition(192, 107);
  form->SetFixedSize(true);
  form->SetBorderIcons(ui::BorderSystemMenu | ui::BorderMinimize);
  form->SetFont({"MS Sans Serif", 8});
  ui::Label& label = form->AddLabel();
  label.SetBounds({4, 8, 22, 13});
  label.SetText("Port:");
  ui::Bevel& bevel = form->AddBevel();
  bevel.SetBounds({4, 76, 345, 2});
  bevel.SetAnchors(ui::AnchorLeft | ui::AnchorTop | ui::AnchorRight);
  ui::ComboBox& combo = form->AddComboBox();
  combo.SetBounds({68, 4, 253, 21});
  combo.SetTabOrder(0);
  combo.Add("COM1", 0);
  combo.Add("COM10", 0);
  ui::Edit& edit = form->AddEdit();
  edit.SetBounds({68, 52, 253, 21});
  edit.SetTabOrder(1);
  ui::BitmapButton& browse = form->AddBitmapButton();
  browse.SetBounds({324, 52, 25, 21});
  browse.SetTabOrder(2);
  // A picture of 16 by 16 opaque pixels, row by row, starting out grey throughout.
  std::vector<uint32_t> pixels(256, 0xFFC0C0C0);
  // Runs over rows 1 to 14 and paints columns 2 to 13 yellow, which leaves a grey border on all
  // four sides. Index 85, for example, is row 5, column 5, and becomes yellow.
  for (int i = 16; i < 240; ++i)
    pixels[static_cast<size_t>(i)] = (i % 16 > 1 && i % 16 < 14) ? 0xFFFFFF00 : 0xFFC0C0C0;
  browse.SetPicture({16, 16, pixels});
  ui::Button& button = form->AddButton();
  button.SetBounds({276, 84, 73, 25});
  button.SetAnchors(ui::AnchorRight | ui::AnchorBottom);
  button.SetTabOrder(3);
  button.SetCaption("Start");

  EXPECT_EQ(combo.ItemIndex(), -1);  // adding selects nothing
  EXPECT_EQ(combo.Text(), "");
  form->Show();
  QWidget* window = NativeWidget(*form);
  ASSERT_NE(window, nullptr);
  // Frame position and focus are settled only once the window system has shown the window, so the
  // checks below wait for it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

  EXPECT_EQ(window->size(), QSize(353, 113));
  // A fixed size shows in Qt as equal lower and upper limits.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());  // fixed size
  EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(192, 107));
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
  // 8 points at 96 dots per inch are 8 * 96 / 72 = 10.67 pixels, rounded to 11.
  EXPECT_EQ(window->font().pixelSize(), 11);
  EXPECT_EQ(NativeWidget(combo)->geometry(), QRect(68, 4, 253, 21));
  EXPECT_EQ(NativeWidget(edit)->geometry(), QRect(68, 52, 253, 21));
  EXPECT_EQ(NativeWidget(button)->geometry(), QRect(276, 84, 73, 25));
  EXPECT_EQ(NativeWidget(bevel)->geometry(), QRect(4, 76, 345, 2));
  // Only the edges are compared with the given bounds; the label is auto-sized, so its width comes
  // from the text and the font and not from the 22 it was given.
  EXPECT_EQ(label.Bounds().left, 4);
  EXPECT_EQ(label.Bounds().top, 8);
  EXPECT_GT(label.Bounds().width, 0);
  auto* push = qobject_cast<QPushButton*>(NativeWidget(button));
  ASSERT_NE(push, nullptr);
  // Qt lets Enter press a push button that is the default or has autoDefault set; both must be off
  // here.
  EXPECT_FALSE(push->autoDefault());
  EXPECT_FALSE(push->isDefault());
  // Focus arrives through the event loop, so it is waited for; the combo box gets it as the
  // control with tab order 0.
  EXPECT_TRUE(SpinUntil([&] { return QApplication::focusWidget() == NativeWidget(combo); }));
  EXPECT_EQ(form->ActiveControl(), &combo);
  // Tab order 1 must follow 0 in Qt's own focus chain too, not just in the form's records.
  EXPECT_EQ(NativeWidget(combo)->nextInFocusChain(), NativeWidget(edit));

  // A longer text than a line edit takes by default.
  const std::string longName(40000, 'a');
  // QLineEdit limits its text to 32767 characters unless told otherwise, so 40000 would come back
  // cut off.
  edit.SetText(longName);
  EXPECT_EQ(edit.Text().size(), longName.size());

  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath("form.png");
  const QImage shot = window->grab().toImage();
  ASSERT_TRUE(shot.save(path));
  // Reading the file back shows that a picture was really written; its size equals the client size
  // as long as one logical pixel is one device pixel.
  EXPECT_EQ(QImage(path).size(), QSize(353, 113));
  // The picture button shows yellow inside, the grey around it is transparent.
  const QImage glyph =
      qobject_cast<QPushButton*>(NativeWidget(browse))->icon().pixmap(16, 16).toImage();
  // Column 0 of row 15 is index 240, the bottom left corner, which the loop above left grey.
  EXPECT_EQ(qAlpha(glyph.pixel(0, 15)), 0);
  // The mask drops the alpha byte, so that only the colour is compared.
  EXPECT_EQ(glyph.pixel(5, 5) & 0xFFFFFFu, 0xFFFF00u);

  // An auto-sized label follows its text from the edges it was given.
  const int shortWidth = label.Bounds().width;
  label.SetText("2147483647 Bytes");
  EXPECT_GT(label.Bounds().width, shortWidth);
  EXPECT_EQ(label.Bounds().left, 4);
  // Must come before SetBounds: with auto-sizing on, the width and height would follow the text
  // again instead of the given 22 by 13.
  label.SetAutoSize(false);
  label.SetBounds({4, 8, 22, 13});
  EXPECT_EQ(label.Bounds(), (ui::Rect{4, 8, 22, 13}));
  form->Close();
}

// An auto-sized label takes the size Qt's own label gives its text: the
// counts the window shows, and texts whose layout differs (tabs, an
// ampersand, accents, narrow and wide letters).
TEST_F(QtFixture, AnAutoSizedLabelTakesTheSizeQtsLabelGivesItsText) {
  auto form = toolkit.CreateForm();
  form->SetClientSize(353, 113);
  form->SetFont({"MS Sans Serif", 8});
  ui::Label& label = form->AddLabel();
  label.SetBounds({68, 88, 35, 13});
  label.SetAutoSize(true);
  form->Show();
  auto* shown = qobject_cast<QLabel*>(NativeWidget(label));
  ASSERT_NE(shown, nullptr);
  for (const char* text : {"0 Bytes", "1 Bytes", "2147483647 Bytes", "9223372036854775807 Bytes",
                           "a\tb", "Q&A", "Größe", "iiiiiiii", "WWWWWWWW"}) {
    label.SetText(text);
    // The yardstick: a plain QLabel with the same font, format, alignment and margin, whose size
    // hint is what Qt itself would give the text. If one of these settings differed, the sizes
    // would no longer be comparable.
    QLabel same;
    same.setFont(shown->font());
    same.setTextFormat(Qt::PlainText);
    same.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    same.setMargin(0);
    same.setText(QString::fromUtf8(text));
    EXPECT_EQ(label.Bounds().width, same.sizeHint().width()) << text;
    EXPECT_EQ(label.Bounds().height, same.sizeHint().height()) << text;
    // Growing and shrinking must leave the left edge where SetBounds put it.
    EXPECT_EQ(label.Bounds().left, 68) << text;
  }
  form->Close();
}

TEST_F(QtFixture, ClicksAreGuardedAndTheCloseHandlerMayRefuse) {
  auto form = toolkit.CreateForm();
  form->SetClientSize(200, 100);
  ui::Button& button = form->AddButton();
  button.SetBounds({10, 10, 80, 25});
  button.SetCaption("&Start");
  // The exception must not leave through Qt's signal delivery; the toolkit has to catch it and
  // show it as a box.
  button.SetOnClick(
      [] { throw std::runtime_error("Unable to open com port (win error code: 2)"); });
  int closeCalls = 0;
  // Counts first and compares afterwards: the first call gives 1 > 1 and refuses, the second gives
  // 2 > 1 and allows the close.
  form->SetOnClose([&](bool& canClose) { canClose = ++closeCalls > 1; });
  form->Show();
  QString text;
  WhenModal driver([&](QWidget* modal) {
    text = qobject_cast<QMessageBox*>(modal)->text();
    QTest::keyClick(modal, Qt::Key_Return);
  });
  // click() runs the handler before it returns, and with it the box for the error, so the driver
  // has to be installed already.
  qobject_cast<QPushButton*>(NativeWidget(button))->click();
  EXPECT_TRUE(driver.Fired());
  EXPECT_EQ(text, "Unable to open com port (win error code: 2)");  // ends in ")": no full stop
  // A refused close reports false and leaves the form visible; the second attempt goes through.
  EXPECT_FALSE(form->Close());
  EXPECT_TRUE(form->Visible());
  EXPECT_TRUE(form->Close());
  EXPECT_FALSE(form->Visible());
}

TEST_F(QtFixture, RunEndsWhenTheMainFormClosesOrOnTerminate) {
  auto form = toolkit.CreateForm();
  form->SetClientSize(100, 50);
  // A single shot of 0 ms waits for the event loop, so the form closes after Run has started and
  // not before.
  QTimer::singleShot(0, [&] { form->Close(); });
  EXPECT_EQ(toolkit.Run(*form), 0);
  EXPECT_FALSE(form->Visible());

  auto second = toolkit.CreateForm();
  // The second form is not closed by the test, so the value 4 can only come from Terminate.
  QTimer::singleShot(0, [&] { toolkit.Terminate(4); });
  EXPECT_EQ(toolkit.Run(*second), 4);
}

TEST(QtToolkitStart, TerminateBeforeRunEndsWithoutShowingTheForm) {
  QtToolkit toolkit;
  auto form = toolkit.CreateForm();
  form->SetOnCreate([&] { toolkit.Terminate(0); });
  // Runs the create handler, and so Terminate, while no loop is running yet; Run must remember the
  // request and return at once.
  form->FireCreate();
  EXPECT_EQ(toolkit.Run(*form), 0);
  EXPECT_FALSE(form->Visible());
}

}  // namespace

// A label on a form of its own, as the byte count stands on the window.
class CountLabel : public QtFixture {
 protected:
  // Overrides the SetUp of QtFixture without calling it, so the application title is not set in
  // these tests.
  void SetUp() override {
    form = toolkit.CreateForm();
    form->SetClientSize(200, 40);
    label = &form->AddLabel();
    label->SetBounds({4, 4, 50, 13});
    widget = qobject_cast<QLabel*>(NativeWidget(*label));
    // A fatal failure in SetUp keeps the test body from running, so the tests can use widget
    // without checking it.
    ASSERT_NE(widget, nullptr);
  }

  // Declared in the derived class, so it is destroyed before the toolkit that created it.
  std::unique_ptr<ui::Form> form;
  // Refers to a label created by the form, and is not deleted here; the same goes for widget, the
  // native side of that label.
  ui::Label* label = nullptr;
  QLabel* widget = nullptr;
};

// A label updated far faster than the screen refreshes (the byte count)
// reads back every text at once, and its widget ends on the latest one.
TEST_F(CountLabel, ReadsBackAtOnceAndShowsTheLatestText) {
  for (int i = 1; i <= 1000; ++i) {
    label->SetText(std::to_string(i) + " Bytes");
    // Text() must give the new text straight away, whether or not the widget has taken it over
    // yet.
    ASSERT_EQ(label->Text(), std::to_string(i) + " Bytes");
  }
  // The widget may lag behind the label, so the event loop is given time to bring in the last
  // text.
  EXPECT_TRUE(SpinUntil([&] { return widget->text() == "1000 Bytes"; }));
  EXPECT_EQ(widget->size(), widget->sizeHint());  // auto-sized to the text it shows
}

// While the texts keep coming, they are shown by the changes themselves,
// every period of the stream, without a wake-up of the event loop in
// between: here the loop does not run at all.
TEST_F(CountLabel, InAStreamShowsItsTextWithoutTheEventLoop) {
  std::vector<QString> shown;
  for (int i = 1; i <= 80; ++i) {  // 80 changes, 5 ms apart: several periods
    label->SetText(std::to_string(i) + " Bytes");
    // Records a text only when it differs from the last one recorded, so the size of the list is
    // the number of changes seen on the widget.
    if (shown.empty() || shown.back() != widget->text()) shown.push_back(widget->text());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The stream lasts at least 80 * 5 = 400 ms; three different texts prove that the widget was
  // updated repeatedly, not just at the start.
  ASSERT_GE(shown.size(), 3u) << "the stream was shown only " << shown.size() << " times";
  // The first change has to appear at once, without waiting for a period to pass.
  EXPECT_EQ(shown.front(), "1 Bytes");
  // The widget must fit the text it shows at this moment, which need not be the latest one.
  EXPECT_EQ(widget->size(), widget->sizeHint());
  // The last change may have come within a period, with no further change to bring it out; then
  // the event loop has to show it.
  EXPECT_TRUE(SpinUntil([&] { return widget->text() == "80 Bytes"; }));
}

// The bounds follow the latest text at once, also while its display waits:
// they are the size the widget takes when it shows that text.
TEST_F(CountLabel, BoundsFollowTheLatestTextBeforeItIsShown) {
  label->SetText("1 Bytes");
  // Held as a copy, because the next SetText changes the bounds it is compared with.
  const ui::Rect shortText = label->Bounds();
  label->SetText("2147483647 Bytes");
  const ui::Rect longText = label->Bounds();
  EXPECT_GT(longText.width, shortText.width);
  EXPECT_EQ(longText.left, 4);
  EXPECT_EQ(longText.top, 4);
  EXPECT_TRUE(SpinUntil([&] { return widget->text() == "2147483647 Bytes"; }));
  // The bounds reported before the text was shown must match the widget's real geometry
  // afterwards, so a layout based on them stays correct.
  EXPECT_EQ(widget->geometry(),
            QRect(longText.left, longText.top, longText.width, longText.height));
  EXPECT_EQ(label->Bounds(), longText);
}
