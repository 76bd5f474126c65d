// The line-settings and timeout records handed to the driver.
#include <gtest/gtest.h>

#include <functional>

#include "cport/comport.h"
#include "cport/line_records.h"

namespace cport {
namespace {

// The whole record is compared, so a field not set in the expected one has to hold its initial
// value there too. The component is never opened: the record is worked out from the stored
// settings alone.
TEST(LineRecords, NewComponent) {
  TComPort port(nullptr);
  const LineSettings dcb = BuildLineSettings(port);
  LineSettings expected;
  expected.DCBlength = 28;
  expected.BaudRate = 9600;
  expected.Flags = kDcbBinary;
  // Both limits come from the default input queue: 1024 / 4 = 256.
  expected.XonLim = 256;
  expected.XoffLim = 256;
  expected.ByteSize = 8;
  expected.Parity = 0;
  expected.StopBits = 0;
  expected.XonChar = 0x11;
  expected.XoffChar = 0x13;
  EXPECT_EQ(dcb, expected);
}

TEST(LineRecords, BaudRates) {
  // Indexed by the ordinal of TBaudRate, so the order has to follow the enumeration: br9600 is 7
  // and rates[7] is 9600. Slot 0 belongs to brCustom and is never compared, because the loop
  // starts at br110.
  const uint32_t rates[] = {0,     110,   300,   600,   1200,   2400,   4800,   9600,  14400,
                            19200, 38400, 56000, 57600, 115200, 128000, 230400, 256000};
  TComPort port(nullptr);
  // Set before the loop, so the loop also shows that a stored custom rate stays out of the record
  // while a named rate is selected.
  port.SetCustomBaudRate(31250);
  for (int r = br110; r <= br256000; ++r) {
    port.SetBaudRate(static_cast<TBaudRate>(r));
    EXPECT_EQ(BuildLineSettings(port).BaudRate, rates[r]) << r;
  }
  port.SetBaudRate(brCustom);
  EXPECT_EQ(BuildLineSettings(port).BaudRate, 31250u);
}

// Each setting and the part of the record it alone decides.
struct FieldCase {
  const char* name;
  std::function<void(TComPort&)> set;
  std::function<bool(const LineSettings&)> holds;
};

// Where a case compares the complete flag word, a setting that also switched on a foreign bit
// would fail. DTR and RTS control are small numbers inside that word: for RTS, enable gives
// 0x1000, handshake 0x2000 and toggle 0x3000.
TEST(LineRecords, EachSettingLandsInItsField) {
  const FieldCase cases[] = {
      {"check", [](TComPort& p) { p.Parity().SetCheck(true); },
       [](const LineSettings& d) { return d.Flags == (kDcbBinary | kDcbParity); }},
      {"replace without check",
       [](TComPort& p) {
         // Without the parity check both the flag and the character are held back, so the stored
         // '?' must not reach ErrorChar.
         p.Parity().SetReplace(true);
         p.Parity().SetReplaceChar('?');
       },
       [](const LineSettings& d) { return d.Flags == kDcbBinary && d.ErrorChar == 0; }},
      {"replace with check",
       [](TComPort& p) {
         p.Parity().SetCheck(true);
         p.Parity().SetReplace(true);
         p.Parity().SetReplaceChar('?');
       },
       [](const LineSettings& d) {
         return d.Flags == (kDcbBinary | kDcbParity | kDcbErrorChar) && d.ErrorChar == '?';
       }},
      {"parity bits", [](TComPort& p) { p.Parity().SetBits(prSpace); },
       [](const LineSettings& d) { return d.Parity == 4 && d.Flags == kDcbBinary; }},
      {"out cts", [](TComPort& p) { p.FlowControl().SetOutCTSFlow(true); },
       [](const LineSettings& d) { return d.Flags == (kDcbBinary | kDcbOutxCtsFlow); }},
      {"out dsr", [](TComPort& p) { p.FlowControl().SetOutDSRFlow(true); },
       [](const LineSettings& d) { return d.Flags == (kDcbBinary | kDcbOutxDsrFlow); }},
      {"dtr handshake", [](TComPort& p) { p.FlowControl().SetControlDTR(dtrHandshake); },
       [](const LineSettings& d) { return d.Flags == (kDcbBinary | 0x0020); }},
      {"dtr enable", [](TComPort& p) { p.FlowControl().SetControlDTR(dtrEnable); },
       [](const LineSettings& d) { return d.Flags == (kDcbBinary | 0x0010); }},
      {"dsr sensitivity", [](TComPort& p) { p.FlowControl().SetDSRSensitivity(true); },
       [](const LineSettings& d) { return d.Flags == (kDcbBinary | kDcbDsrSensitivity); }},
      {"tx continue", [](TComPort& p) { p.FlowControl().SetTxContinueOnXoff(true); },
       [](const LineSettings& d) { return d.Flags == (kDcbBinary | kDcbTxContinueOnXoff); }},
      {"software", [](TComPort& p) { p.FlowControl().SetFlowControl(fcSoftware); },
       [](const LineSettings& d) { return d.Flags == (kDcbBinary | kDcbOutX | kDcbInX); }},
      {"hardware", [](TComPort& p) { p.FlowControl().SetFlowControl(fcHardware); },
       [](const LineSettings& d) { return d.Flags == (kDcbBinary | kDcbOutxCtsFlow | 0x2000); }},
      {"rts toggle", [](TComPort& p) { p.FlowControl().SetControlRTS(rtsToggle); },
       [](const LineSettings& d) { return d.Flags == (kDcbBinary | 0x3000); }},
      {"rts enable", [](TComPort& p) { p.FlowControl().SetControlRTS(rtsEnable); },
       [](const LineSettings& d) { return d.Flags == (kDcbBinary | 0x1000); }},
      {"discard null", [](TComPort& p) { p.SetDiscardNull(true); },
       [](const LineSettings& d) { return d.Flags == (kDcbBinary | kDcbNull); }},
      {"data bits", [](TComPort& p) { p.SetDataBits(dbFive); },
       [](const LineSettings& d) { return d.ByteSize == 5; }},
      {"stop bits", [](TComPort& p) { p.SetStopBits(sbOne5StopBits); },
       [](const LineSettings& d) { return d.StopBits == 1; }},
      {"characters",
       [](TComPort& p) {
         p.FlowControl().SetXonChar('\x01');
         // Where char is signed, '\xfe' is negative; the record has to carry it as the byte 0xfe
         // for the comparison below to hold.
         p.FlowControl().SetXoffChar('\xfe');
         p.SetEventChar('\n');
       },
       [](const LineSettings& d) {
         return d.XonChar == 0x01 && d.XoffChar == 0xfe && d.EvtChar == '\n' && d.EofChar == 0;
       }},
  };
  for (const FieldCase& c : cases) {
    // A new component for each case, because the flag comparisons assume that the other settings
    // still have their defaults.
    TComPort port(nullptr);
    c.set(port);
    const LineSettings dcb = BuildLineSettings(port);
    EXPECT_TRUE(c.holds(dcb)) << c.name << ": flags 0x" << std::hex << dcb.Flags;
    EXPECT_EQ(dcb.Flags & kDcbAbortOnError, 0u) << c.name;
  }
}

TEST(LineRecords, XonAndXoffLimitsAreAQuarterOfTheInputQueueInSixteenBits) {
  // A quarter of the size, cut to its low 16 bits: 262148 / 4 = 65537 gives 1, and 300000 / 4 =
  // 75000 gives 75000 - 65536 = 9464. A negative size wraps: -8 / 4 = -2 becomes 0xFFFE. The sizes
  // are even, so the rounding in the buffer settings does not change them.
  const std::pair<int32_t, uint16_t> cases[] = {
      {1024, 256}, {262144, 0},  {262148, 1}, {300000, static_cast<uint16_t>(75000)},
      {2, 0},      {-8, 0xFFFE},
  };
  for (auto [size, limit] : cases) {
    TComPort port(nullptr);
    port.Buffer().SetInputSize(size);
    const LineSettings dcb = BuildLineSettings(port);
    EXPECT_EQ(dcb.XonLim, limit) << size;
    EXPECT_EQ(dcb.XoffLim, limit) << size;
  }
}

TEST(LineRecords, TimeoutsAreTheBitPatternsOfTheSettings) {
  TComTimeouts t;
  // The values stand in the order read interval, read multiplier, read constant, write multiplier,
  // write constant. The default interval of -1 becomes 0xFFFFFFFF, just as the -2 written below
  // becomes 0xFFFFFFFE.
  EXPECT_EQ(BuildTimeoutSettings(t), (TimeoutSettings{0xFFFFFFFFu, 0, 0, 100, 1000}));
  t.SetReadInterval(10);
  t.SetReadTotalMultiplier(-2);
  t.SetReadTotalConstant(3);
  t.SetWriteTotalMultiplier(4);
  t.SetWriteTotalConstant(5);
  EXPECT_EQ(BuildTimeoutSettings(t), (TimeoutSettings{10, 0xFFFFFFFEu, 3, 4, 5}));
}

}  // namespace
}  // namespace cport
