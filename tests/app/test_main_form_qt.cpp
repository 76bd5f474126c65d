// The real main window in Qt (offscreen unless a platform is set): the
// designed geometry, the browse button's picture, a screenshot, and a whole
// run through the real message loop that saves the settings file.
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <filesystem>

#include <gtest/gtest.h>

#include "app/main_form.h"
#include "app/program.h"
#include "cport/port_list.h"
#include "platform/sim/sim_driver.h"
#include "support/app_fixture.h"
#include "ui/qt/qt_toolkit.h"

namespace {

namespace fs = std::filesystem;

class MainFormQt : public ::testing::Test {
 protected:
  app::test::TempFolder folder_;
  app::test::ProgramFolderFileSystem files_{app::test::JoinPath(folder_.Path(), "tessrin")};
  app::test::DefaultPortList ports_{{"COM1", "COM2"}};
  cport::sim::SimDriver driver_;
  ui::qt::QtToolkit toolkit_;
};

TEST_F(MainFormQt, OpensWithTheDesignedGeometry) {
  app::TfrmMain window(toolkit_, files_, &driver_);
  window.Form().Show();
  QWidget* form = ui::qt::NativeWidget(window.Form());
  ASSERT_NE(form, nullptr);
  QApplication::processEvents();

  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->windowTitle().toStdString(), "Tessrin");
  EXPECT_EQ(form->width(), 353);
  EXPECT_EQ(form->height(), 113);
  EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "fixed size";
  EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_EQ(form->frameGeometry().topLeft(), QPoint(192, 107));

  const struct {
    ui::Control* control;
    QRect bounds;
    bool sizeFromText;  // a label sizes itself to its text in the real font
  } expected[] = {
      {&window.Label1, {4, 8, 22, 13}, true},       {&window.Label2, {4, 32, 46, 13}, true},
      {&window.Label3, {4, 56, 28, 13}, true},      {&window.Bevel1, {4, 76, 345, 2}, false},
      {&window.Label4, {4, 88, 57, 13}, true},      {&window.Label5, {68, 88, 35, 13}, true},
      {&window.ComboBox1, {68, 4, 253, 21}, false}, {&window.ComboBox2, {68, 28, 253, 21}, false},
      {&window.Edit1, {68, 52, 253, 21}, false},    {&window.BitBtn1, {324, 52, 25, 21}, false},
      {&window.Button1, {276, 84, 73, 25}, false},
  };
  for (const auto& c : expected) {
    SCOPED_TRACE(c.control->Name());
    QWidget* widget = ui::qt::NativeWidget(*c.control);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->parentWidget(), form);
    EXPECT_TRUE(widget->isVisible());
    if (c.sizeFromText) {
      EXPECT_EQ(widget->pos(), c.bounds.topLeft());
    } else {
      EXPECT_EQ(widget->geometry(), c.bounds);
    }
  }
  auto* ports = qobject_cast<QComboBox*>(ui::qt::NativeWidget(window.ComboBox1));
  ASSERT_NE(ports, nullptr);
  EXPECT_FALSE(ports->isEditable());
  EXPECT_EQ(ports->currentText().toStdString(), "COM1");
  EXPECT_EQ(window.Form().ActiveControl(), &window.ComboBox1);

  // The screenshot, kept in the test's folder for a look by eye.
  const QPixmap shot = form->grab();
  EXPECT_EQ(shot.size(), QSize(353, 113));
  const std::string png = app::test::JoinPath(folder_.Path(), "main_window.png");
  ASSERT_TRUE(shot.save(QString::fromStdString(png), "PNG"));
  EXPECT_GT(fs::file_size(png), 1000u);
  if (const char* keep = std::getenv("TESSRIN_SCREENSHOT_DIR")) {
    fs::copy_file(png, fs::path(keep) / "main_window.png", fs::copy_options::overwrite_existing);
  }

  // The folder is drawn on the browse button: yellow pixels inside it.
  const QImage image = shot.toImage();
  int yellow = 0;
  for (int y = 52; y < 52 + 21; ++y) {
    for (int x = 324; x < 324 + 25; ++x) yellow += image.pixel(x, y) == qRgb(255, 255, 0);
  }
  EXPECT_GT(yellow, 20);
}

TEST_F(MainFormQt, RunsUntilClosedAndSavesTheSettings) {
  app::TfrmMain window(toolkit_, files_, &driver_);
  // Index 1 is COM2, not the preselected COM1, so the saved file proves the choice was stored.
  window.ComboBox1.SetItemIndex(1);
  window.Edit1.SetText("/tmp/qt.bin");
  bool closed = false;
  // A zero timer fires only once events are processed, so Close runs inside Run and ends its loop.
  QTimer::singleShot(0, [&] { closed = window.Form().Close(); });
  EXPECT_EQ(toolkit_.Run(window.Form()), 0);
  EXPECT_TRUE(closed);
  EXPECT_EQ(app::test::ReadWholeFile(app::test::JoinPath(folder_.Path(), "Tessrin.ini")),
            "[General]\r\nPort=COM2\r\nBaudrate=19200\r\nFilename=/tmp/qt.bin\r\n");
}

TEST_F(MainFormQt, NoInstalledPortShowsTheWarningAndEnds) {
  // The registered source is this same object, so emptying it here takes effect when
  // RunApplication builds the window.
  ports_.names.clear();
  std::string text;
  std::string caption;
  // Answers the warning once it is up; polls, since it opens inside the
  // create handler, before the message loop runs.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    // The cast gives null while no message box is up, and the tick does nothing.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      text = box->text().toStdString();
      caption = box->windowTitle().toStdString();
      box->accept();
    }
  });
  // Repeats every 10 ms, served by the warning's own modal loop; without it the box would wait
  // forever.
  answer.start(10);
  EXPECT_EQ(app::RunApplication(toolkit_, files_, &driver_), 0);
  EXPECT_EQ(text, "Es wurden keine installierten COM-Ports gefunden!");
  EXPECT_EQ(caption, "Warnung");
  EXPECT_TRUE(fs::is_empty(folder_.Path())) << "no settings file";
}

}  // namespace
