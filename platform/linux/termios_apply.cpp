#include "platform/linux/termios_apply.h"

#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <cstdlib>

#include "platform/linux/line_counters.h"
#include "platform/linux/termios2_rate.h"
#include "platform/linux/termios_mapping.h"

namespace platform_linux {

namespace {

// tcsetattr succeeds when the driver took only part of the request; what it
// dropped is found by reading back. A pseudo-terminal has no framing and
// always reports eight bits without parity, which is no refusal.
cport::OsError CheckKept(int fd, bool isPty, const TermiosPlan& plan, bool& kept) {
  termios after{};
  if (tcgetattr(fd, &after) != 0) return errno;
  tcflag_t checked = kCheckedCflags;
  if (isPty) checked &= ~(CSIZE | PARENB);
  kept = (after.c_cflag & checked) == (plan.attrs.c_cflag & checked) &&
         (after.c_iflag & kCheckedIflags) == (plan.attrs.c_iflag & kCheckedIflags);
  if (plan.customRate == 0) {
    kept = kept && cfgetospeed(&after) == plan.standardSpeed;
    return 0;
  }
  uint32_t out = 0, in = 0;
  if (const int e = ReadRates(fd, out, in); e != 0) return e;
  // Drivers round to what their clock divides to; Windows drivers accept
  // the same few percent.
  const int64_t diff = std::abs(int64_t{out} - int64_t{plan.customRate});
  kept = kept && diff * 100 <= int64_t{plan.customRate} * 3;
  return 0;
}

cport::OsError Drive(int fd, LineDrive drive, int line) {
  if (drive == LineDrive::Leave) return 0;
  if (ioctl(fd, drive == LineDrive::On ? TIOCMBIS : TIOCMBIC, &line) == 0) return 0;
  return NotSupported(errno) ? 0 : errno;  // a pseudo-terminal has no lines
}

}  // namespace

cport::OsError ApplyLineSettings(int fd, bool isPty, const cport::LineSettings& line) {
  termios before{};
  if (tcgetattr(fd, &before) != 0) return errno;
  uint32_t rateBefore = 0, unused = 0;
  const bool haveRateBefore = ReadRates(fd, rateBefore, unused) == 0;

  TermiosPlan plan;
  if (const int e = MapLineSettings(line, before, plan); e != 0) return e;

  // What the line had, for a refused setting: a failed call changes nothing.
  const auto restore = [&] {
    tcsetattr(fd, TCSANOW, &before);
    if (haveRateBefore && StandardSpeed(rateBefore) == B0) SetAnyRate(fd, rateBefore);
  };

  if (tcsetattr(fd, TCSANOW, &plan.attrs) != 0) {
    const int e = errno;
    restore();
    return e;
  }
  if (plan.customRate != 0) {
    if (const int e = SetAnyRate(fd, plan.customRate); e != 0) {
      restore();
      return e;
    }
  }
  bool kept = false;
  if (const cport::OsError e = CheckKept(fd, isPty, plan, kept); e != 0) return e;
  if (!kept) {
    restore();
    return EINVAL;
  }
  if (const cport::OsError e = Drive(fd, plan.dtr, TIOCM_DTR); e != 0) return e;
  return Drive(fd, plan.rts, TIOCM_RTS);
}

}  // namespace platform_linux
