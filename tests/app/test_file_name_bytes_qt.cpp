// A stored file name that is not UTF-8 (written on a system with another
// code page) in the real Qt window: the edit cannot show those bytes as they
// are, yet as long as the user leaves the name alone it is saved back byte
// for byte, and a recording goes to the file it names. A name the user
// edits is taken as typed.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/main_form.h"
#include "cport/port_list.h"
#include "platform/sim/sim_driver.h"
#include "support/app_fixture.h"
#include "tests/support/qt_tests.h"
#include "ui/qt/qt_toolkit.h"

namespace {

namespace fs = std::filesystem;

class FileNameBytesQt : public ::testing::Test {
 protected:
  void SetUp() override { driver_.AddPort("COM1"); }

  std::string SettingsPath() const { return folder_.Path() + "/Tessrin.ini"; }
  std::string Settings(const std::string& fileName) const {
    return "[General]\r\nPort=COM1\r\nBaudrate=9600\r\nFilename=" + fileName + "\r\n";
  }
  // Runs the Qt loop until `done`; false when it did not come (hang guard).
  static bool ProcessUntil(const std::function<bool()>& done) {
    return test_support::RunQtUntil(done, std::chrono::seconds(20));
  }

  app::test::TempFolder folder_;
  app::test::ProgramFolderFileSystem files_{folder_.Path() + "/tessrin"};
  app::test::DefaultPortList ports_{{"COM1"}};
  cport::sim::SimDriver driver_;
  ui::qt::QtToolkit toolkit_;
  // "Müller" with the umlaut in Windows-1252, and a byte no code page uses.
  const std::string name_ = folder_.Path() + "/M\xfcller\x81.bin";
};

TEST_F(FileNameBytesQt, AnUntouchedNameIsSavedBackByteForByte) {
  const std::string stored = Settings(name_);
  app::test::WriteWholeFile(SettingsPath(), stored);
  {
    app::TfrmMain window(toolkit_, files_, &driver_);
    window.Form().Show();
    EXPECT_TRUE(window.Form().Close());
  }
  EXPECT_EQ(app::test::ReadWholeFile(SettingsPath()), stored);

  // Once the user has typed a name, that name is saved, in UTF-8.
  app::TfrmMain window(toolkit_, files_, &driver_);
  window.Form().Show();
  auto* edit = qobject_cast<QLineEdit*>(ui::qt::NativeWidget(window.Edit1));
  ASSERT_NE(edit, nullptr);
  edit->setText(QString::fromUtf8("/daten/Müller.bin"));
  EXPECT_TRUE(window.Form().Close());
  EXPECT_EQ(app::test::ReadWholeFile(SettingsPath()), Settings("/daten/M\xc3\xbcller.bin"));
}

TEST_F(FileNameBytesQt, ARecordingGoesToTheFileTheStoredNameNames) {
  app::test::WriteWholeFile(SettingsPath(), Settings(name_));
  app::TfrmMain window(toolkit_, files_, &driver_);
  window.Form().Show();
  auto* button = qobject_cast<QPushButton*>(ui::qt::NativeWidget(window.Button1));
  ASSERT_NE(button, nullptr);
  button->click();
  ASSERT_TRUE(ProcessUntil([&] { return window.Button1.Caption() == "Stop"; }));
  EXPECT_TRUE(fs::is_regular_file(name_));
  button->click();
  ASSERT_TRUE(ProcessUntil([&] { return window.Button1.Caption() == "Start"; }));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_.Path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"M\xfcller\x81.bin", "Tessrin.ini"}))
      << "nothing under another name";
}

}  // namespace
