// The line record -> termios mapping on arbitrary line records and arbitrary
// attributes left on the port by an earlier user.
//
// Input: a switch byte, the record's fields (either as raw bytes or nudged
// towards values the mapping accepts, so that the search gets past the first
// refusals), then the earlier attributes. Checked: the answer is 0 or EINVAL;
// an accepted record gives attributes that decode back to its data bits,
// parity, stop bits, flow control and rate, in raw mode, whatever the earlier
// attributes held; what termios cannot do is never accepted.
#include <fuzzer/FuzzedDataProvider.h>

#include <termios.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "cport/device.h"
#include "fuzz/fuzz_check.h"
#include "platform/linux/termios_mapping.h"

namespace {

using cport::LineSettings;
using platform_linux::LineDrive;
using platform_linux::TermiosPlan;

// The B constant of a rate by the C library's own table, not the mapping's:
// cfsetspeed takes a rate in bits per second as well as a B constant. B0 when
// termios names no such rate. A number that is itself the value of a B
// constant (9 is B1200) is taken as that constant by the library: no rate.
speed_t NamedSpeed(uint32_t bps) {
  termios t{};
  if (bps == 0 || cfsetspeed(&t, bps) != 0) return B0;
  const speed_t speed = cfgetospeed(&t);
  return speed == bps ? B0 : speed;
}

// The rates the component asks for, and a few others.
constexpr uint32_t kAskedRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,   14400,
                                    19200, 38400, 56000, 57600, 115200, 128000, 230400, 256000,
                                    12345, 1,     0,     50,    921600, 4000000};

LineSettings Record(FuzzedDataProvider& in, bool raw) {
  LineSettings line;
  if (raw) {
    line.DCBlength = in.ConsumeIntegral<uint32_t>();
    line.BaudRate = in.ConsumeIntegral<uint32_t>();
    line.Flags = in.ConsumeIntegral<uint32_t>();
    line.XonLim = in.ConsumeIntegral<uint16_t>();
    line.XoffLim = in.ConsumeIntegral<uint16_t>();
    line.ByteSize = in.ConsumeIntegral<uint8_t>();
    line.Parity = in.ConsumeIntegral<uint8_t>();
    line.StopBits = in.ConsumeIntegral<uint8_t>();
    line.ErrorChar = in.ConsumeIntegral<uint8_t>();
    line.EofChar = in.ConsumeIntegral<uint8_t>();
    line.EvtChar = in.ConsumeIntegral<uint8_t>();
  } else {
    line.BaudRate =
        in.ConsumeBool() ? in.PickValueInArray(kAskedRates) : in.ConsumeIntegral<uint32_t>();
    line.Flags = cport::kDcbBinary | (in.ConsumeIntegral<uint32_t>() & 0x7FFE);
    line.XonLim = line.XoffLim = in.ConsumeIntegral<uint16_t>();
    line.ByteSize = in.ConsumeIntegralInRange<uint8_t>(4, 9);
    line.Parity = in.ConsumeIntegralInRange<uint8_t>(0, 5);
    line.StopBits = in.ConsumeIntegralInRange<uint8_t>(0, 3);
    line.ErrorChar = in.ConsumeBool() ? in.ConsumeIntegral<uint8_t>() : 0;
    line.EvtChar = in.ConsumeBool() ? in.ConsumeIntegral<uint8_t>() : 0;
  }
  line.XonChar = in.ConsumeIntegral<uint8_t>();
  line.XoffChar =
      in.ConsumeBool() ? in.ConsumeIntegral<uint8_t>() : static_cast<uint8_t>(line.XonChar + 2);
  return line;
}

bool Has(tcflag_t flags, tcflag_t mask) { return (flags & mask) == mask; }

// The parts of the attributes that decide how bytes travel; they may not
// depend on what an earlier user left.
constexpr tcflag_t kDecidingCflags =
    CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CLOCAL | CREAD | CBAUD | CBAUDEX | CIBAUD;
constexpr tcflag_t kDecidingIflags = INPCK | IGNPAR | PARMRK | ISTRIP | IXON | IXOFF | IXANY |
                                     INLCR | IGNCR | ICRNL | IGNBRK | BRKINT;
constexpr tcflag_t kDecidingLflags = ICANON | ECHO | ECHONL | ISIG | IEXTEN;

void CheckAccepted(const LineSettings& line, const TermiosPlan& plan) {
  const termios& t = plan.attrs;
  const uint32_t flags = line.Flags;

  // Only what termios can do exactly.
  FUZZ_CHECK(flags & cport::kDcbBinary);
  FUZZ_CHECK(!(flags & (cport::kDcbOutxDsrFlow | cport::kDcbDsrSensitivity | cport::kDcbNull |
                        cport::kDcbAbortOnError)));
  FUZZ_CHECK(line.EvtChar == 0);
  if (flags & cport::kDcbErrorChar) FUZZ_CHECK(line.ErrorChar == 0);

  // Raw: every byte arrives as sent, nothing echoed, nothing waits for a line.
  FUZZ_CHECK(!(t.c_lflag & kDecidingLflags));
  FUZZ_CHECK(!(t.c_oflag & OPOST));
  FUZZ_CHECK(
      !(t.c_iflag & (ISTRIP | INLCR | IGNCR | ICRNL | IGNBRK | BRKINT | IGNPAR | PARMRK | IXANY)));
  FUZZ_CHECK(Has(t.c_cflag, CLOCAL | CREAD));
  // Reads never wait in the driver: they wait with poll().
  FUZZ_CHECK(t.c_cc[VTIME] == 0 && t.c_cc[VMIN] <= 1);

  // Data bits.
  const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  FUZZ_CHECK(line.ByteSize >= 5 && line.ByteSize <= 8);
  FUZZ_CHECK((t.c_cflag & CSIZE) == sizes[line.ByteSize - 5]);

  // Parity.
  const tcflag_t parity = t.c_cflag & (PARENB | PARODD | CMSPAR);
  switch (line.Parity) {
    case 0:
      FUZZ_CHECK(!(parity & PARENB));
      break;
    case 1:
      FUZZ_CHECK(parity == (PARENB | PARODD));
      break;
    case 2:
      FUZZ_CHECK(parity == PARENB);
      break;
    case 3:
      FUZZ_CHECK(parity == (PARENB | CMSPAR | PARODD));
      break;
    case 4:
      FUZZ_CHECK(parity == (PARENB | CMSPAR));
      break;
    default:
      FUZZ_CHECK(false);
  }
  // Bytes are only checked when checking was asked for.
  if (t.c_iflag & INPCK) FUZZ_CHECK(flags & cport::kDcbParity);

  // Stop bits: 1.5 exists only as CSTOPB with five data bits.
  switch (line.StopBits) {
    case 0:
      FUZZ_CHECK(!(t.c_cflag & CSTOPB));
      break;
    case 1:
      FUZZ_CHECK((t.c_cflag & CSTOPB) && line.ByteSize == 5);
      break;
    case 2:
      FUZZ_CHECK((t.c_cflag & CSTOPB) && line.ByteSize != 5);
      break;
    default:
      FUZZ_CHECK(false);
  }

  // Hardware flow control: CTS and RTS handshake go together.
  const uint32_t rts = (flags & cport::kDcbRtsControlMask) >> cport::kDcbRtsControlShift;
  const uint32_t dtr = (flags & cport::kDcbDtrControlMask) >> cport::kDcbDtrControlShift;
  const bool cts = (flags & cport::kDcbOutxCtsFlow) != 0;
  FUZZ_CHECK(((t.c_cflag & CRTSCTS) != 0) == cts);
  FUZZ_CHECK(cts == (rts == cport::kRtsControlHandshake));
  switch (rts) {
    case cport::kRtsControlDisable:
      FUZZ_CHECK(plan.rts == LineDrive::Off);
      break;
    case cport::kRtsControlEnable:
      FUZZ_CHECK(plan.rts == LineDrive::On);
      break;
    case cport::kRtsControlHandshake:
      FUZZ_CHECK(plan.rts == LineDrive::Leave);
      break;
    default:
      FUZZ_CHECK(false);
  }
  switch (dtr) {
    case cport::kDtrControlDisable:
      FUZZ_CHECK(plan.dtr == LineDrive::Off);
      break;
    case cport::kDtrControlEnable:
      FUZZ_CHECK(plan.dtr == LineDrive::On);
      break;
    default:
      FUZZ_CHECK(false);
  }

  // Software flow control, with the record's characters.
  const bool outX = (flags & cport::kDcbOutX) != 0;
  const bool inX = (flags & cport::kDcbInX) != 0;
  FUZZ_CHECK(((t.c_iflag & IXON) != 0) == outX);
  FUZZ_CHECK(((t.c_iflag & IXOFF) != 0) == inX);
  if (outX || inX) {
    FUZZ_CHECK(t.c_cc[VSTART] == line.XonChar && t.c_cc[VSTOP] == line.XoffChar);
    FUZZ_CHECK(line.XonChar != line.XoffChar);
  }

  // Rate: a named one as itself, any other through termios2 over a
  // placeholder; one rate both ways.
  FUZZ_CHECK(line.BaudRate != 0);
  FUZZ_CHECK(!(t.c_cflag & CIBAUD));
  FUZZ_CHECK(cfgetispeed(&t) == cfgetospeed(&t));
  if (const speed_t named = NamedSpeed(line.BaudRate); named != B0) {
    FUZZ_CHECK(plan.customRate == 0 && plan.standardSpeed == named && cfgetospeed(&t) == named);
    FUZZ_CHECK((t.c_cflag & (CBAUD | CBAUDEX)) == named);
  } else {
    FUZZ_CHECK(plan.customRate == line.BaudRate && plan.standardSpeed == B0 &&
               cfgetospeed(&t) == B38400);
  }
}

void CheckSameDecision(const termios& a, const termios& b, const LineSettings& line) {
  FUZZ_CHECK((a.c_cflag & kDecidingCflags) == (b.c_cflag & kDecidingCflags));
  FUZZ_CHECK((a.c_iflag & kDecidingIflags) == (b.c_iflag & kDecidingIflags));
  FUZZ_CHECK((a.c_lflag & kDecidingLflags) == (b.c_lflag & kDecidingLflags));
  FUZZ_CHECK((a.c_oflag & OPOST) == (b.c_oflag & OPOST));
  FUZZ_CHECK(a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME]);
  FUZZ_CHECK(cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b));
  if (line.Flags & (cport::kDcbOutX | cport::kDcbInX)) {
    FUZZ_CHECK(a.c_cc[VSTART] == b.c_cc[VSTART] && a.c_cc[VSTOP] == b.c_cc[VSTOP]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool raw = in.ConsumeBool();
  const LineSettings line = Record(in, raw);

  termios earlier{};
  const std::vector<uint8_t> left = in.ConsumeRemainingBytes<uint8_t>();
  if (!left.empty()) std::memcpy(&earlier, left.data(), std::min(left.size(), sizeof earlier));

  TermiosPlan plan;
  const int result = platform_linux::MapLineSettings(line, earlier, plan);
  FUZZ_CHECK(result == 0 || result == EINVAL);

  // The same record on a port nobody used before gets the same answer.
  TermiosPlan fresh;
  const termios blank{};
  FUZZ_CHECK(platform_linux::MapLineSettings(line, blank, fresh) == result);
  if (result != 0) return 0;

  CheckAccepted(line, plan);
  CheckAccepted(line, fresh);
  CheckSameDecision(plan.attrs, fresh.attrs, line);
  FUZZ_CHECK(plan.customRate == fresh.customRate && plan.dtr == fresh.dtr && plan.rts == fresh.rts);
  return 0;
}
