// The Windows platform object under Wine: the defaults it sets, the window
// that hands the system's device-change broadcasts to every monitor, and an
// unplugged port (socat ended) ending the component's connection with its
// error 24.
#include "platform/win32/windows_platform.h"

#include <gtest/gtest.h>

#include <dbt.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cport/comport.h"
#include "cport/usb_monitor.h"
#include "platform/win32/registry_port_source.h"
#include "support/pty_port_pair.h"
#include "tests/support/heard_changes.h"
#include "ui/headless/headless_main_thread.h"

namespace {

using namespace cport;

using test_support::Heard;

TEST(WindowsPlatform, SetsTheDefaultsWhileItLives) {
  ui::headless::HeadlessMainThread mainThread;
  {
    platform_win32::WindowsPlatform platform(&mainThread);
    EXPECT_EQ(DefaultDeviceDriver(), &platform.Driver());
    EXPECT_EQ(DefaultDeviceChangeHub(), &platform.Hub());
    EXPECT_EQ(DefaultMainThread(), &mainThread);
    EXPECT_EQ(CurrentPortNameOrder(), &platform_win32::WindowsPortNameLess);
    TStrings ports;
    ListComPorts(ports);
    EXPECT_NE(std::find(ports.begin(), ports.end(), "COM5"), ports.end());
  }
  EXPECT_EQ(DefaultDeviceDriver(), nullptr);
  EXPECT_EQ(DefaultDeviceChangeHub(), nullptr);
  EXPECT_EQ(DefaultMainThread(), nullptr);
  EXPECT_EQ(CurrentPortNameOrder(), &PortNameLess);
}

// The system's broadcasts, sent to the platform's window as Windows sends
// them: the records reach a monitor unchanged; other changes do not.
TEST(WindowsPlatform, DeviceChangeBroadcastsReachEveryMonitor) {
  ui::headless::HeadlessMainThread mainThread;
  platform_win32::WindowsPlatform platform(&mainThread);
  ASSERT_NE(platform.Changes().Window(), nullptr);
  EXPECT_EQ(platform.Changes().Error(), 0) << "the USB device interface registration";
  TUsbClass monitor(&mainThread, &platform.Hub());
  Heard heard;
  heard.Bind(monitor);

  const HWND window = platform.Changes().Window();
  std::vector<uint8_t> port = MakePortRecord("COM7");
  std::vector<uint8_t> usb = MakeDeviceInterfaceRecord(
      kUsbDeviceInterfaceClass,
      "\\\\?\\USB#VID_0403&PID_6001#A600XYZ#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
  ::SendMessageA(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
  ::SendMessageA(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(usb.data()));
  ::SendMessageA(window, WM_DEVICECHANGE, DBT_DEVICEQUERYREMOVE,
                 reinterpret_cast<LPARAM>(port.data()));
  ::SendMessageA(window, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE,
                 reinterpret_cast<LPARAM>(port.data()));
  const std::vector<std::string> expected = {"usb+ 0403:6001", "-COM7"};
  EXPECT_TRUE(mainThread.PumpUntil([&] { return heard.changes.size() >= expected.size(); }));
  mainThread.Pump();
  EXPECT_EQ(heard.changes, expected);
}

// A recording as the window makes it: the component on the Win32 driver, its
// event thread handing each batch to the UI thread, the handler reading what
// is queued.
TEST(WindowsPlatform, TheComponentReceivesEveryByteInOrder) {
  win32test::PtyPortPair pair;
  std::string why;
  if (!pair.Start(why)) GTEST_SKIP() << why;
  ui::headless::HeadlessMainThread mainThread;
  platform_win32::WindowsPlatform platform(&mainThread);
  TComPort port(nullptr);
  port.SetPort(win32test::kPort);
  port.SetBaudRate(br115200);
  std::string received;
  port.SetOnRxChar([&](TObject*, int32_t count) {
    std::string buffer(static_cast<size_t>(std::min<int32_t>(count, 65536)), '\0');
    const int32_t n = port.Read(buffer.data(), static_cast<int32_t>(buffer.size()));
    received.append(buffer.data(), static_cast<size_t>(n));
  });
  port.Open();

  std::string sent(256 * 1024, '\0');
  std::mt19937 random(7);
  for (char& c : sent) c = static_cast<char>(random());
  HANDLE peer = ::CreateFileA("\\\\.\\COM6", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(peer, INVALID_HANDLE_VALUE);
  std::thread writer([&] {
    DWORD n = 0;
    for (size_t at = 0; at < sent.size(); at += 4096)
      ::WriteFile(peer, sent.data() + at, 4096, &n, nullptr);
  });
  EXPECT_TRUE(mainThread.PumpUntil([&] { return received.size() >= sent.size(); },
                                   std::chrono::seconds(60)));
  writer.join();
  ::CloseHandle(peer);
  port.Close();
  ASSERT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent) << "the bytes differ";
  EXPECT_TRUE(mainThread.ExceptionMessages().empty());
}

// The pulled adapter: the event thread's wait fails, the driver reports the
// lost device, the component's own monitor hears the removal of its port
// and gives the port up with its error.
TEST(WindowsPlatform, AnUnpluggedPortIsGivenUpWithTheDisconnectedError) {
  win32test::PtyPortPair pair;
  std::string why;
  if (!pair.Start(why)) GTEST_SKIP() << why;
  ui::headless::HeadlessMainThread mainThread;
  platform_win32::WindowsPlatform platform(&mainThread);
  TComPort port(nullptr);
  port.SetPort(win32test::kPort);
  port.Open();
  ASSERT_TRUE(port.Connected());

  pair.Unplug();
  EXPECT_TRUE(mainThread.PumpUntil([&] { return !port.Connected(); }, std::chrono::seconds(20)));
  const std::vector<std::string> errors = mainThread.ExceptionMessages();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("Device has been disconnected", 0), 0u) << errors[0];
}

}  // namespace
