// The line record -> termios mapping on its own: framing a pseudo-terminal
// would not keep, flow control, and every refusal.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/linux/termios_mapping.h"
#include "test_posix_pty.h"

namespace platform_linux {

// The component's names as the platform's own code sees them.
using namespace cport;
namespace {

using testing::AppLine;

// Checks how a line record is turned into termios attributes, a custom rate and the states of DTR
// and RTS, without opening a device. Tests change a few fields of the application's settings, map
// them over the attributes built here, and look at the plan or the error code. The starting
// attributes describe a line-editing terminal with 7 data bits, parity, 1200 baud, echo and
// XON/XOFF, so a flag the mapping forgets to clear or replace shows up in the result.
termios Cooked() {
  termios t{};
  t.c_iflag = ICRNL | IXON | IXANY;
  t.c_oflag = OPOST | ONLCR;
  t.c_cflag = CS7 | PARENB | CREAD | HUPCL | B1200;
  t.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
  t.c_cc[VMIN] = 1;
  return t;
}

TEST(TermiosMapping, AppSettingsGiveRaw8N1WithLinesOff) {
  TermiosPlan plan;
  ASSERT_EQ(MapLineSettings(AppLine(), Cooked(), plan), 0);
  const termios& t = plan.attrs;
  EXPECT_EQ(t.c_cflag & CSIZE, CS8);
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS | CMSPAR), 0u);
  // CLOCAL is missing from the starting attributes, so the mapping has to add it; CREAD is there
  // and has to survive.
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), CLOCAL | CREAD);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | INPCK | ICRNL), 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_cc[VMIN], 1) << "an empty queue must read as EAGAIN, not as end of file";
  EXPECT_EQ(cfgetospeed(&t), B9600);
  EXPECT_EQ(cfgetispeed(&t), B9600);
  EXPECT_EQ(plan.customRate, 0u);
  // AppLine sets no bits in the DTR and RTS control fields, and 0 there means the line is driven
  // off.
  EXPECT_EQ(plan.dtr, LineDrive::Off);
  EXPECT_EQ(plan.rts, LineDrive::Off);
}

// Parity runs 0 none, 1 odd, 2 even, 3 mark, 4 space; stopBits runs 0 for one, 1 for one and a
// half, 2 for two. Mark and space both need CMSPAR, and PARODD tells them apart.
struct Framing {
  uint8_t byteSize, parity, stopBits;
  tcflag_t cflags;  // CSIZE | PARENB | PARODD | CMSPAR | CSTOPB
};

TEST(TermiosMapping, FramingReachesTheControlFlags) {
  const Framing cases[] = {
      {5, 0, 0, CS5},
      {6, 0, 0, CS6},
      {7, 2, 0, CS7 | PARENB},
      {7, 1, 2, CS7 | PARENB | PARODD | CSTOPB},
      {8, 3, 0, CS8 | PARENB | PARODD | CMSPAR},
      {8, 4, 2, CS8 | PARENB | CMSPAR | CSTOPB},
      {5, 2, 1, CS5 | PARENB | CSTOPB},  // 1.5 stop bits
  };
  for (const Framing& c : cases) {
    LineSettings line = AppLine();
    line.ByteSize = c.byteSize;
    line.Parity = c.parity;
    line.StopBits = c.stopBits;
    TermiosPlan plan;
    ASSERT_EQ(MapLineSettings(line, Cooked(), plan), 0)
        << int(c.byteSize) << "/" << int(c.parity) << "/" << int(c.stopBits);
    // The mask covers the whole framing, so a leftover also fails: for {5, 0, 0} the PARENB and
    // CS7 of the starting attributes must be gone.
    EXPECT_EQ(plan.attrs.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB), c.cflags)
        << int(c.byteSize) << "/" << int(c.parity) << "/" << int(c.stopBits);
  }
}

TEST(TermiosMapping, RatesWithoutAConstantGoThroughTermios2) {
  const std::pair<uint32_t, speed_t> standard[] = {
      {110, B110}, {115200, B115200}, {4000000, B4000000}};
  for (const auto& [rate, speed] : standard) {
    TermiosPlan plan;
    ASSERT_EQ(MapLineSettings(AppLine(rate), Cooked(), plan), 0);
    EXPECT_EQ(cfgetospeed(&plan.attrs), speed) << rate;
    EXPECT_EQ(plan.customRate, 0u) << rate;
  }
  // Linux has no B constant for these rates, so the plan carries the plain number; customRate 0
  // means that a constant was enough.
  for (uint32_t rate : {14400u, 56000u, 128000u, 256000u, 12345u}) {
    TermiosPlan plan;
    ASSERT_EQ(MapLineSettings(AppLine(rate), Cooked(), plan), 0);
    EXPECT_EQ(plan.customRate, rate);
  }
}

TEST(TermiosMapping, FlowControlAndLines) {
  {
    LineSettings line = AppLine();
    // CRTSCTS switches both directions at once, so CTS flow and RTS handshake are accepted only
    // together; either one alone is among the refusals below.
    line.Flags |= kDcbOutxCtsFlow | (kRtsControlHandshake << kDcbRtsControlShift) |
                  (kDtrControlEnable << kDcbDtrControlShift);
    TermiosPlan plan;
    ASSERT_EQ(MapLineSettings(line, Cooked(), plan), 0);
    EXPECT_NE(plan.attrs.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(plan.rts, LineDrive::Leave);  // the driver drives it
    EXPECT_EQ(plan.dtr, LineDrive::On);
  }
  {
    LineSettings line = AppLine();
    line.Flags |= kDcbOutX | kDcbInX | (kRtsControlEnable << kDcbRtsControlShift);
    line.XonChar = 'q';
    line.XoffChar = 's';
    TermiosPlan plan;
    ASSERT_EQ(MapLineSettings(line, Cooked(), plan), 0);
    // IXANY was set at the start and must be cleared, or any received character, not just XON,
    // would resume the output.
    EXPECT_EQ(plan.attrs.c_iflag & (IXON | IXOFF | IXANY), tcflag_t(IXON | IXOFF));
    EXPECT_EQ(plan.attrs.c_cc[VSTART], 'q');
    EXPECT_EQ(plan.attrs.c_cc[VSTOP], 's');
    EXPECT_EQ(plan.rts, LineDrive::On);
  }
}

TEST(TermiosMapping, ParityCheckKeepsTheByteUnlessAnErrorCharIsAsked) {
  LineSettings line = AppLine();
  line.Parity = 2;
  line.Flags |= kDcbParity;
  TermiosPlan plan;
  ASSERT_EQ(MapLineSettings(line, Cooked(), plan), 0);
  // With INPCK clear the input parity check is off, so a byte with bad parity arrives unchanged
  // although kDcbParity is set.
  EXPECT_EQ(plan.attrs.c_iflag & (INPCK | IGNPAR | PARMRK), 0u);

  line.Flags |= kDcbErrorChar;
  line.ErrorChar = 0;
  ASSERT_EQ(MapLineSettings(line, Cooked(), plan), 0);
  // INPCK without IGNPAR or PARMRK makes the terminal layer deliver a bad byte as NUL. That is the
  // one replacement termios offers, so an ErrorChar of 0 can be honoured and '?' is refused below.
  EXPECT_EQ(plan.attrs.c_iflag & (INPCK | IGNPAR | PARMRK), tcflag_t(INPCK));
}

TEST(TermiosMapping, WhatLinuxCannotDoIsRefused) {
  struct Case {
    const char* what;
    void (*change)(LineSettings&);
  };
  const Case cases[] = {
      {"rate 0", [](LineSettings& l) { l.BaudRate = 0; }},
      {"not binary", [](LineSettings& l) { l.Flags &= ~kDcbBinary; }},
      {"4 data bits", [](LineSettings& l) { l.ByteSize = 4; }},
      {"9 data bits", [](LineSettings& l) { l.ByteSize = 9; }},
      {"parity 5", [](LineSettings& l) { l.Parity = 5; }},
      {"stop bits 3", [](LineSettings& l) { l.StopBits = 3; }},
      {"1.5 stop bits with 8 data bits", [](LineSettings& l) { l.StopBits = 1; }},
      {"2 stop bits with 5 data bits",
       [](LineSettings& l) {
         // At 5 data bits CSTOPB already stands for 1.5 stop bits, as in the framing table, which
         // leaves no way to ask for 2.
         l.ByteSize = 5;
         l.StopBits = 2;
       }},
      {"CTS flow without RTS handshake", [](LineSettings& l) { l.Flags |= kDcbOutxCtsFlow; }},
      {"RTS handshake without CTS flow",
       [](LineSettings& l) { l.Flags |= kRtsControlHandshake << kDcbRtsControlShift; }},
      {"RTS toggle", [](LineSettings& l) { l.Flags |= kRtsControlToggle << kDcbRtsControlShift; }},
      {"DTR handshake",
       [](LineSettings& l) { l.Flags |= kDtrControlHandshake << kDcbDtrControlShift; }},
      {"DTR control 3", [](LineSettings& l) { l.Flags |= 3u << kDcbDtrControlShift; }},
      {"DSR flow", [](LineSettings& l) { l.Flags |= kDcbOutxDsrFlow; }},
      {"DSR sensitivity", [](LineSettings& l) { l.Flags |= kDcbDsrSensitivity; }},
      {"abort on error", [](LineSettings& l) { l.Flags |= kDcbAbortOnError; }},
      {"discard NUL", [](LineSettings& l) { l.Flags |= kDcbNull; }},
      {"event character", [](LineSettings& l) { l.EvtChar = '\n'; }},
      {"error character other than NUL",
       [](LineSettings& l) {
         // Both flags are set as in the accepted NUL case, so the character alone causes the
         // refusal.
         l.Flags |= kDcbParity | kDcbErrorChar;
         l.ErrorChar = '?';
       }},
      {"XON equal to XOFF",
       [](LineSettings& l) {
         // Output flow control is switched on so that the two characters matter; both are then
         // 0x11, and stop could not be told from start.
         l.Flags |= kDcbOutX;
         l.XoffChar = l.XonChar;
       }},
  };
  for (const Case& c : cases) {
    // Every case starts from a fresh, valid record, so its own change is the only possible reason
    // for EINVAL.
    LineSettings line = AppLine();
    c.change(line);
    TermiosPlan plan;
    EXPECT_EQ(MapLineSettings(line, Cooked(), plan), EINVAL) << c.what;
  }
}

}  // namespace
}  // namespace platform_linux
