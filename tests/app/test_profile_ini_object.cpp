// The component's settings in a profile file on disk: the section named
// after the component, every group round trip, missing and hand-edited
// keys, write failures, and a stored port name that is a path.
#include "app/profile_ini_object.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "cport/comport.h"
#ifndef _WIN32
#include "platform/linux/posix_device_driver.h"
#include "tests/support/pty_port.h"
#endif
#include "support/app_fixture.h"
#include "tests/support/every_setting.h"

namespace {

namespace fs = std::filesystem;
using namespace cport;
using test_support::kAllGroups;
using test_support::SetEverySetting;
using test_support::SettingLines;
using test_support::TStoringComPort;

class ComPortIniFile : public ::testing::Test {
 protected:
  // The file's text, in the platform's code page on disk (UTF-8 on Linux,
  // the ANSI code page on Windows).
  void Put(const std::string& text) { app::test::WriteWholeFile(path_, fs_.TextToDisk(text)); }
  std::string Get() const { return fs_.TextFromDisk(app::test::ReadWholeFile(path_)); }

  void Store(TCustomComPort& port) {
    app::TProfileFile file(fs_, path_);
    app::TProfileIniObject ini(file);
    port.StoreToIniFile(ini);
  }
  void Load(TCustomComPort& port) {
    app::TProfileFile file(fs_, path_);
    app::TProfileIniObject ini(file);
    port.LoadFromIniFile(ini);
  }

  app::test::PlatformFileSystem fs_;
  app::test::TempFolder folder_;
  const std::string dir_ = folder_.Path();
  const std::string path_ = app::test::JoinPath(dir_, "Port.ini");
};

TEST_F(ComPortIniFile, ANewComponentWritesTheSixLineKeysIntoTheSectionOfItsName) {
  TComPort port(nullptr);
  port.SetName("ComPort1");
  Store(port);
  EXPECT_EQ(
      Get(),
      "[ComPort1]\r\nPort=COM1\r\nBaudRate=9600\r\nStopBits=1\r\nDataBits=8\r\nParity=None\r\n"
      "FlowControl=None\r\n");
}

TEST_F(ComPortIniFile, EveryGroupRoundTripsThroughTheFile) {
  TStoringComPort port(nullptr);
  port.SetName("ComPort1");
  port.StoreGroups(kAllGroups);
  SetEverySetting(port);
  Store(port);
  EXPECT_EQ(
      Get(),
      "[ComPort1]\r\n"
      "Port=ttyUSB3\r\nBaudRate=Custom\r\nCustomBaudRate=250000\r\nStopBits=1.5\r\nDataBits=5\r\n"
      "Parity=Space\r\nFlowControl=Custom\r\n"
      "EventChar==\r\nDiscardNull=Yes\r\n"
      "Parity.Check=Yes\r\nParity.Replace=Yes\r\nParity.ReplaceChar=\"\r\n"
      "Buffer.OutputSize=4096\r\nBuffer.InputSize=-2\r\n"
      "Timeouts.ReadInterval=7\r\nTimeouts.ReadTotalConstant=-8\r\nTimeouts.ReadTotalMultiplier="
      "9\r\n"
      "Timeouts.WriteTotalConstant=10\r\nTimeouts.WriteTotalMultiplier=11\r\n"
      "FlowControl.ControlRTS=Toggle\r\nFlowControl.ControlDTR=Handshake\r\n"
      "FlowControl.DSRSensitivity=Yes\r\nFlowControl.OutCTSFlow=Yes\r\nFlowControl.OutDSRFlow="
      "Yes\r\n"
      "FlowControl.TxContinueOnXoff=Yes\r\nFlowControl.XonXoffIn=Yes\r\nFlowControl.XonXoffOut="
      "No\r\n"
      "FlowControl.XoffChar=#32\r\nFlowControl.XonChar=#200\r\n");

  TStoringComPort loaded(nullptr);
  loaded.SetName("ComPort1");
  loaded.StoreGroups(kAllGroups);
  Load(loaded);
  EXPECT_EQ(SettingLines(loaded), SettingLines(port));
}

TEST_F(ComPortIniFile, ComponentsKeepToTheirOwnSectionsAndOtherLinesSurvive) {
  Put("; hand-written\r\n[General]\r\nPort=COM9\r\n");
  TComPort first(nullptr);
  first.SetName("First");
  first.SetPort("COM3");
  TComPort second(nullptr);
  second.SetName("Second");
  second.SetPort("COM4");
  Store(first);
  Store(second);

  app::TProfileFile file(fs_, path_);
  EXPECT_EQ(file.ReadString("General", "Port", ""), "COM9");
  EXPECT_EQ(Get().rfind("; hand-written\r\n[General]\r\nPort=COM9\r\n", 0), 0u);

  TComPort loaded(nullptr);
  loaded.SetName("second");  // section names ignore case
  Load(loaded);
  EXPECT_EQ(loaded.Port(), "COM4");
}

TEST_F(ComPortIniFile, MissingKeysLeaveEverySettingAsItWas) {
  // No file, and a file whose section lacks every key.
  for (const char* contents :
       {static_cast<const char*>(nullptr), "[ComPort1]\r\n[Other]\r\nPort=COM7\r\n"}) {
    SCOPED_TRACE(contents ? "empty section" : "no file");
    if (contents) Put(contents);
    TStoringComPort port(nullptr);
    port.SetName("ComPort1");
    port.StoreGroups(kAllGroups);
    SetEverySetting(port);
    port.SetBaudRate(br19200);  // the custom rate is read only for a custom rate
    const auto before = SettingLines(port);
    Load(port);
    EXPECT_EQ(SettingLines(port), before);
    if (!contents) {
      EXPECT_FALSE(fs::exists(path_));  // a load writes nothing
    }
  }
}

TEST_F(ComPortIniFile, ACustomRateWithoutItsKeyBecomes9600) {
  Put("[ComPort1]\r\nBaudRate=Custom\r\n");
  TComPort port(nullptr);
  port.SetName("ComPort1");
  port.SetBaudRate(br19200);
  port.SetCustomBaudRate(31250);
  Load(port);
  EXPECT_EQ(port.BaudRate(), brCustom);
  EXPECT_EQ(port.CustomBaudRate(), 9600);
}

TEST_F(ComPortIniFile, HandEditedValuesReadAsTheirForms) {
  Put("[comport1]\r\n"
      "port = COM5 \r\n"
      "BAUDRATE=115200\r\n"
      "stopbits=2\r\n"
      "Parity='even'\r\n"
      "FlowControl=\"software\"\r\n"
      "EventChar=#$0D\r\n"
      "DiscardNull=yes\r\n"
      "Buffer.OutputSize=$800\r\n"
      "Buffer.InputSize=lots\r\n"
      "Timeouts.ReadInterval= -1 \r\n");
  TStoringComPort port(nullptr);
  port.SetName("ComPort1");
  port.StoreGroups(TStoredGroups{sgLine, sgMisc, sgQueues, sgTimeouts});
  port.Buffer().SetInputSize(512);
  port.Timeouts().SetReadInterval(50);
  Load(port);
  EXPECT_EQ(port.Port(), "COM5");
  EXPECT_EQ(port.BaudRate(), br115200);
  EXPECT_EQ(port.StopBits(), sbTwoStopBits);
  EXPECT_EQ(port.Parity().Bits(), prEven);
  EXPECT_EQ(port.FlowControl().FlowControl(), fcSoftware);
  EXPECT_EQ(port.EventChar(), '\r');
  EXPECT_TRUE(port.DiscardNull());
  EXPECT_EQ(port.Buffer().OutputSize(), 2048);
  EXPECT_EQ(port.Buffer().InputSize(), 512);  // not a number: left as it was
  EXPECT_EQ(port.Timeouts().ReadInterval(), -1);
}

TEST_F(ComPortIniFile, AFileThatCannotBeWrittenStopsTheStoreWithItsOwnError) {
  fs::create_directory(path_);  // a folder where the file should be
  TComPort port(nullptr);
  port.SetName("ComPort1");
  EXPECT_THROW(Store(port), app::EProfileFileError);
}

#ifndef _WIN32
// A stored port name is a node name in the device folder: one that is a
// path is refused by the Linux driver even when the path leads to a tty.
TEST_F(ComPortIniFile, AStoredPortThatIsAPathCannotOpenIt) {
  const std::string devices = dir_ + "/dev";
  fs::create_directory(devices);
  const test_support::PtyPort pty(devices, "ttyV0");
  ASSERT_TRUE(pty.Ok()) << "needs pseudo-terminals";
  const std::string& slaveName = pty.SlavePath();
  platform_linux::PosixDeviceDriver driver(devices);

  const std::string paths[] = {slaveName, fs::relative(slaveName, devices).string(), "../dev/ttyV0",
                               "./ttyV0"};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    Put("[ComPort1]\r\nPort=" + path + "\r\n");
    TComPort port(nullptr, &driver);
    port.SetName("ComPort1");
    port.SetEvents(TComEvents{});  // no event thread: the open alone
    Load(port);
    EXPECT_EQ(port.Port(), path);
    try {
      port.Open();
      ADD_FAILURE() << "opened a path";
    } catch (const EComPort& e) {
      EXPECT_EQ(e.ErrorCode(), CError_OpenFailed);
      EXPECT_EQ(e.WinErrorCode(), ENOENT);
    }
    EXPECT_FALSE(port.Connected());
  }

  // The same tty under a plain node name opens.
  Put("[ComPort1]\r\nPort=ttyV0\r\n");
  TComPort port(nullptr, &driver);
  port.SetName("ComPort1");
  port.SetEvents(TComEvents{});
  Load(port);
  port.Open();
  EXPECT_TRUE(port.Connected());
  port.Close();
}
#endif

}  // namespace
