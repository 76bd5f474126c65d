// The removal monitor's decoding: device paths, records, the filter, the
// dispatch to the four callbacks and the window procedure.
#include "cport/usb_monitor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cport/errors.h"
#include "ui/headless/headless_main_thread.h"

namespace cport {
namespace {

// Checks how the USB monitor turns raw Windows device-change data into callbacks, from the bottom
// up. Path strings go through ParseVidPid alone, and the record builders are compared with the
// Windows byte layout. Then a real TUsbClass gets hand-made messages through WindowProc, and a
// Recorder bound to its callbacks notes what came out as text. WindowProc answers 0 in every test
// here, so the recorded calls and the main thread's exception messages are what tell a delivered
// change from a refused one.
struct PathCase {
  const char* path;
  // Vendor and product are 0 together when the path cannot be decoded, which looks the same as a
  // genuine VID_0000&PID_0000.
  uint16_t vendor;
  uint16_t product;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PathCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const PathCase& c, std::ostream* os) { *os << '"' << c.path << '"'; }

class ParseVidPidTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(ParseVidPidTest, GivesTheIdsOfTheFirstSegment) {
  const PathCase& c = GetParam();
  // Comparing the pair as a whole also catches a half-decoded path, such as a good vendor left
  // standing beside a bad product.
  EXPECT_EQ(ParseVidPid(c.path), (TVidPid{c.vendor, c.product})) << c.path;
}

// The two ids differ in strictness. The product may have one to four digits, so "PID_3C4" gives
// 0x03C4, but the vendor needs exactly four: in "VID_1A2&PID_3C4D" the "&PID_" marker stands one
// place too early and both ids become 0. Text after the fourth product digit, such as "&MI_01", is
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Paths, ParseVidPidTest,
    ::testing::Values(
        PathCase{R"(\\?\USB#VID_1A2B&PID_3C4D#5&12ab#{a5dcbf10-6530-11d2-901f-00c04fb951ed})",
                 0x1A2B, 0x3C4D},
        PathCase{R"(\\?\usb#vid_1a2b&pid_3c4d#5&12ab#{guid})", 0x1A2B, 0x3C4D},
        PathCase{R"(\\?\USB#Vid_1a2B&pId_3C4d#x)", 0x1A2B, 0x3C4D},
        PathCase{R"(\\?\USB#VID_1A2B&PID_3C4D&MI_01#6&3f#{guid})", 0x1A2B, 0x3C4D},
        PathCase{"USB#VID_1A2B&PID_3C4#x", 0x1A2B, 0x03C4},
        PathCase{"USB#VID_1A2B&PID_3#x", 0x1A2B, 0x0003}, PathCase{"USB#VID_0000&PID_0000#x", 0, 0},
        PathCase{"USB#VID_FFFF&PID_ffff#x", 0xFFFF, 0xFFFF},
        // No digit for the product id: both ids are 0.
        PathCase{"USB#VID_1A2B&PID_#x", 0, 0},
        // One bad digit clears both ids.
        PathCase{"USB#VID_1G2B&PID_3C4D#x", 0, 0}, PathCase{"USB#VID_1A2B&PID_3C4G#x", 0, 0},
        PathCase{"USB#VID_1A2B&PID_3C4D#x", 0x1A2B, 0x3C4D},
        // No hex prefix, sign or blank inside the digits.
        PathCase{"USB#VID_$A2B&PID_3C4D#x", 0, 0}, PathCase{"USB#VID_1A2B&PID_$C4D#x", 0, 0},
        PathCase{"USB#VID_+A2B&PID_3C4D#x", 0, 0}, PathCase{"USB#VID_1A2B&PID_-C4D#x", 0, 0},
        PathCase{"USB#VID_ 1A2&PID_3C4D#x", 0, 0}, PathCase{"USB#VID_1A2B&PID_ 3C4#x", 0, 0},
        // The segment needs both the first and the second "#".
        PathCase{"USB#VID_1A2B&PID_3C4D", 0, 0}, PathCase{"VID_1A2B&PID_3C4D", 0, 0},
        PathCase{"", 0, 0}, PathCase{"#", 0, 0}, PathCase{"##", 0, 0},
        // Only the first segment counts.
        PathCase{"X#Y#VID_1A2B&PID_3C4D#", 0, 0}, PathCase{"#VID_1A2B&PID_3C4D#", 0x1A2B, 0x3C4D},
        // The fixed markers must stand at their places.
        PathCase{"USB#VID1A2B&&PID_3C4D#x", 0, 0}, PathCase{"USB#VID_1A2B_PID_3C4D#x", 0, 0},
        PathCase{"USB#VID_1A2&PID_3C4D#x", 0, 0}, PathCase{"USB#PID_1A2B&VID_3C4D#x", 0, 0}));

TEST(UsbInterfaceFilter, IsTheThirtyTwoBytesOfTheUsbDeviceInterfaceRecord) {
  // Numbers are little-endian. The first three GUID fields are byte-swapped too, so a5dcbf10 is
  // stored as 10 BF DC A5, while the last eight bytes keep their written order. The size is 12
  // bytes of head, 16 of class and a name of one zero padded to 4.
  const std::array<uint8_t, 32> expected = {
      32,   0,    0,    0,  // dbcc_size
      5,    0,    0,    0,  // DBT_DEVTYP_DEVICEINTERFACE
      0,    0,    0,    0,  // dbcc_reserved
      0x10, 0xBF, 0xDC, 0xA5, 0x30, 0x65, 0xD2, 0x11,
      0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED,  // the USB device class
      0,    0,    0,    0};                            // empty name
  EXPECT_EQ(MakeUsbInterfaceFilter(), expected);
}

TEST(DeviceChangeRecords, HaveTheWindowsLayout) {
  const std::vector<uint8_t> port = MakePortRecord("COM3");
  ASSERT_EQ(port.size(), 20u);  // 12 + "COM3" + zero, in whole words
  // The size field counts the padding: 12 + 4 + 1 is 17, rounded up to 20.
  EXPECT_EQ(port[0], 20);
  EXPECT_EQ(port[4], kDevTypePort);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&port[kPortNameOffset])), "COM3");

  const std::vector<uint8_t> usb = MakeDeviceInterfaceRecord(kUsbDeviceInterfaceClass, "AB");
  // 28 bytes before the name, two letters and the zero make 31, rounded up to 32.
  ASSERT_EQ(usb.size(), 32u);
  EXPECT_EQ(usb[4], kDevTypeDeviceInterface);
  EXPECT_EQ(0, std::memcmp(&usb[kInterfaceClassOffset], kUsbDeviceInterfaceClass.data(), 16));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&usb[kInterfaceNameOffset])), "AB");
}

// What the callbacks were given, in order.
struct Recorder {
  // One entry per call, tagged "+" for arrival and "-" for removal, such as "usb+ 0403:6001" or
  // "port- COM3".
  std::vector<std::string> calls;

  // The callbacks hold the addresses of this recorder and of the monitor, so neither may move or
  // go away while the monitor can still call.
  void Bind(TUsbClass& monitor) {
    auto usb = [this, &monitor](const char* what) {
      // The tag is captured by value because the parameter is gone once the outer lambda returns;
      // the pointer stays good since it leads to a string literal.
      return [this, &monitor, what](TUsbClass* sender, uint16_t vendor, uint16_t product) {
        EXPECT_EQ(sender, &monitor);
        char text[64];
        std::snprintf(text, sizeof text, "%s %04X:%04X", what, vendor, product);
        calls.emplace_back(text);
      };
    };
    auto port = [this, &monitor](const char* what) {
      return [this, &monitor, what](TUsbClass* sender, const std::string& name) {
        EXPECT_EQ(sender, &monitor);
        calls.push_back(std::string(what) + " " + name);
      };
    };
    monitor.OnUsbDeviceArrival = usb("usb+");
    monitor.OnUsbDeviceRemoval = usb("usb-");
    monitor.OnPortArrival = port("port+");
    monitor.OnPortRemoval = port("port-");
  }
};

// A monitor with a window but no hub: the tests hand it messages themselves.
class UsbMonitorTest : public ::testing::Test {
 protected:
  UsbMonitorTest() : monitor(&mainThread) { recorder.Bind(monitor); }

  // Sends the bytes through the window procedure as one message. The message is built from the
  // record's address, so the record must live until WindowProc returns.
  intptr_t Deliver(uintptr_t wParam, const std::vector<uint8_t>& bytes) {
    const DeviceChangeRecord record(bytes);
    return monitor.WindowProc(MakeDeviceChangeMessage(wParam, &record));
  }

  // Declared before the monitor, which takes its address: it is built first and destroyed last.
  ui::headless::HeadlessMainThread mainThread;
  TUsbClass monitor;
  Recorder recorder;
};

TEST_F(UsbMonitorTest, ArrivalAndRemovalReachTheirCallbacks) {
  const std::string path =
      R"(\\?\USB#VID_0403&PID_6001#A6008#{a5dcbf10-6530-11d2-901f-00c04fb951ed})";
  EXPECT_EQ(Deliver(kDeviceArrival, MakeDeviceInterfaceRecord(kUsbDeviceInterfaceClass, path)), 0);
  EXPECT_EQ(
      Deliver(kDeviceRemoveComplete, MakeDeviceInterfaceRecord(kUsbDeviceInterfaceClass, path)), 0);
  EXPECT_EQ(Deliver(kDeviceArrival, MakePortRecord("COM3")), 0);
  // The lower case and the trailing blank must arrive unchanged; a receiver that compares port
  // names has to normalise them itself.
  EXPECT_EQ(Deliver(kDeviceRemoveComplete, MakePortRecord("com3 ")), 0);
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"usb+ 0403:6001", "usb- 0403:6001",
                                                      "port+ COM3", "port- com3 "}));
}

// "HID#whatever" has no second "#", so no segment can be cut out. The event is still reported, and
// a receiver has to read 0000:0000 as an unknown device.
TEST_F(UsbMonitorTest, AnUndecodableUsbPathStillCallsWithZeroIds) {
  Deliver(kDeviceRemoveComplete,
          MakeDeviceInterfaceRecord(kUsbDeviceInterfaceClass, "HID#whatever"));
  Deliver(kDeviceArrival, MakeDeviceInterfaceRecord(kUsbDeviceInterfaceClass, ""));
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"usb- 0000:0000", "usb+ 0000:0000"}));
}

// An empty name that has its terminating zero is valid, unlike the record cut off before the name,
// which MalformedRecordsAreRefused covers. The blank in "port- " is the recorder's separator.
TEST_F(UsbMonitorTest, AnEmptyPortNameIsPassedOn) {
  Deliver(kDeviceRemoveComplete, MakePortRecord(""));
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"port- "}));
}

TEST_F(UsbMonitorTest, OtherChangesReadNothingAndAnswerZero) {
  // DBT_DEVICEQUERYREMOVE, DBT_DEVICEREMOVEPENDING, DBT_DEVNODES_CHANGED, DBT_CONFIGCHANGED.
  for (uintptr_t wParam : {0x8001u, 0x8003u, 0x0007u, 0x0018u, 0u}) {
    // Address 1 would pass a mere null check, so the next call holds only if wParam is judged
    // before the record is touched.
    EXPECT_EQ(monitor.WindowProc(WindowMessage{kDeviceChangeMessage, wParam, 0}), 0);
    // Not even a pointer that leads nowhere is followed.
    EXPECT_EQ(monitor.WindowProc(WindowMessage{kDeviceChangeMessage, wParam, 1}), 0);
    // Even a well-formed port record is ignored here, so it is wParam that decides.
    Deliver(wParam, MakePortRecord("COM3"));
  }
  EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(UsbMonitorTest, OtherMessagesGetTheDefaultAnswer) {
  const std::vector<uint8_t> bytes = MakePortRecord("COM3");
  const DeviceChangeRecord record(bytes);
  // The event and the record are those of a valid removal; only the message number differs. 0x0218
  // and 0x021A are the neighbours of WM_DEVICECHANGE, 0x0219.
  for (uint32_t msg : {0u, 0x0218u, 0x021Au, 1025u}) {
    EXPECT_EQ(monitor.WindowProc(
                  WindowMessage{msg, kDeviceRemoveComplete, reinterpret_cast<intptr_t>(&record)}),
              0);
  }
  EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(UsbMonitorTest, MalformedRecordsAreRefused) {
  std::vector<uint8_t> noTerminator = MakePortRecord("COM3");
  // Leaves 16 bytes while the size field still says 20, so reading on for the zero would run past
  // the end.
  noTerminator.resize(kPortNameOffset + 4);  // "COM3" without its zero
  std::vector<uint8_t> unknownType = MakePortRecord("COM3");
  unknownType[4] = 2;  // DBT_DEVTYP_VOLUME
  std::vector<uint8_t> interfaceWithoutName =
      MakeDeviceInterfaceRecord(kUsbDeviceInterfaceClass, "x");
  interfaceWithoutName.resize(kInterfaceNameOffset);
  std::vector<uint8_t> portHeadOnly = MakePortRecord("COM3");
  portHeadOnly.resize(kPortNameOffset);
  // The short ones end before the type field at offset 4 or inside it: the third has 7 bytes, one
  // fewer than size and type need.
  const std::vector<std::vector<uint8_t>> records = {
      {},           {32, 0, 0, 0}, {32, 0, 0, 0, 3, 0, 0},
      noTerminator, unknownType,   interfaceWithoutName,
      portHeadOnly};
  for (const std::vector<uint8_t>& bytes : records) {
    EXPECT_EQ(Deliver(kDeviceRemoveComplete, bytes), 0);
    EXPECT_EQ(Deliver(kDeviceArrival, bytes), 0);
  }
  EXPECT_EQ(monitor.WindowProc(WindowMessage{kDeviceChangeMessage, kDeviceRemoveComplete, 0}), 0);
  EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(UsbMonitorTest, TheNameEndsAtItsFirstZero) {
  std::vector<uint8_t> bytes = MakePortRecord("COM3");
  // Overwrites the "M". The size field still covers the whole name, so it is the zero that ends
  // it.
  bytes[kPortNameOffset + 2] = 0;  // "CO", then "3"
  Deliver(kDeviceRemoveComplete, bytes);
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"port- CO"}));
}

TEST_F(UsbMonitorTest, UnsetCallbacksAreSkipped) {
  TUsbClass bare(&mainThread);
  const std::vector<uint8_t> bytes = MakePortRecord("COM3");
  const DeviceChangeRecord record(bytes);
  EXPECT_EQ(bare.WindowProc(MakeDeviceChangeMessage(kDeviceRemoveComplete, &record)), 0);
  // WindowProc sends exceptions from callbacks to this display, so an empty list shows that the
  // unset callback raised nothing.
  EXPECT_TRUE(mainThread.ExceptionMessages().empty());
}

// WindowProc catches both the component's own exception type and a plain standard one, and still
// answers 0.
TEST_F(UsbMonitorTest, ACallbacksExceptionGoesToTheExceptionDisplay) {
  monitor.OnPortRemoval = [](TUsbClass*, const std::string&) {
    throw EComPort(CError_DeviceDisconnected);
  };
  monitor.OnUsbDeviceArrival = [](TUsbClass*, uint16_t, uint16_t) {
    throw std::runtime_error("arrival failed");
  };
  EXPECT_EQ(Deliver(kDeviceRemoveComplete, MakePortRecord("COM3")), 0);
  EXPECT_EQ(Deliver(kDeviceArrival, MakeDeviceInterfaceRecord(kUsbDeviceInterfaceClass, "")), 0);
  EXPECT_EQ(mainThread.ExceptionMessages(),
            (std::vector<std::string>{"Device has been disconnected", "arrival failed"}));
}

TEST_F(UsbMonitorTest, TheDispatchItselfLetsACallbacksExceptionThrough) {
  monitor.OnPortArrival = [](TUsbClass*, const std::string&) { throw std::runtime_error("x"); };
  const std::vector<uint8_t> bytes = MakePortRecord("COM3");
  // Calls DeviceChange directly: the catching belongs to WindowProc, so other callers must handle
  // a callback's exception themselves.
  EXPECT_THROW(monitor.DeviceChange(kDeviceArrival, bytes), std::runtime_error);
}

// The callback goes on using its captures and the port name after the monitor is gone, then
// throws. So neither the running callback nor the name may live in the monitor, and WindowProc
// must reach the exception display without touching a member afterwards.
TEST_F(UsbMonitorTest, ACallbackMayDestroyItsMonitor) {
  auto owned = std::make_unique<TUsbClass>(&mainThread);
  bool called = false;
  owned->OnPortRemoval = [&](TUsbClass*, const std::string& port) {
    owned.reset();
    called = true;
    throw std::runtime_error("gone: " + port);
  };
  const std::vector<uint8_t> bytes = MakePortRecord("COM9");
  const DeviceChangeRecord record(bytes);
  // Dangles once WindowProc has returned, so nothing below may use it.
  TUsbClass* raw = owned.get();
  EXPECT_EQ(raw->WindowProc(MakeDeviceChangeMessage(kDeviceRemoveComplete, &record)), 0);
  EXPECT_TRUE(called);
  EXPECT_EQ(mainThread.ExceptionMessages(), (std::vector<std::string>{"gone: COM9"}));
}

TEST(UsbMonitorWithoutServices, HasNoWindowAndHearsNothing) {
  // Cleared before the monitor is built without a main thread of its own, so that it finds no
  // default either.
  SetDefaultMainThread(nullptr);
  TUsbClass monitor;
  EXPECT_FALSE(monitor.Listening());
  // Its procedure still decodes; an exception without a display is swallowed.
  monitor.OnPortRemoval = [](TUsbClass*, const std::string&) { throw std::runtime_error("x"); };
  const std::vector<uint8_t> bytes = MakePortRecord("COM3");
  const DeviceChangeRecord record(bytes);
  EXPECT_EQ(monitor.WindowProc(MakeDeviceChangeMessage(kDeviceRemoveComplete, &record)), 0);
}

}  // namespace
}  // namespace cport
