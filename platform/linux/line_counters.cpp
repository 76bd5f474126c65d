#include "platform/linux/line_counters.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "cport/device.h"

namespace cport::posix {

bool ReadLineCounters(int fd, LineCounters& c) {
  serial_icounter_struct ic{};
  if (ioctl(fd, TIOCGICOUNT, &ic) != 0) return false;
  c.frame = ic.frame;
  c.parity = ic.parity;
  c.overrun = ic.overrun;
  c.brk = ic.brk;
  c.bufOverrun = ic.buf_overrun;
  c.cts = ic.cts;
  c.dsr = ic.dsr;
  c.rng = ic.rng;
  c.dcd = ic.dcd;
  return true;
}

uint32_t CounterEvents(const LineCounters& b, const LineCounters& now) {
  uint32_t events = 0;
  if (now.frame != b.frame || now.parity != b.parity || now.overrun != b.overrun ||
      now.bufOverrun != b.bufOverrun)
    events |= kEvErr;
  if (now.brk != b.brk) events |= kEvBreak;
  if (now.cts != b.cts) events |= kEvCts;
  if (now.dsr != b.dsr) events |= kEvDsr;
  if (now.rng != b.rng) events |= kEvRing;
  if (now.dcd != b.dcd) events |= kEvRlsd;
  return events;
}

uint32_t CounterErrors(const LineCounters& b, const LineCounters& now) {
  uint32_t errors = 0;
  if (now.frame != b.frame) errors |= kCeFrame;
  if (now.parity != b.parity) errors |= kCeRxParity;
  if (now.overrun != b.overrun) errors |= kCeOverrun;
  if (now.brk != b.brk) errors |= kCeBreak;
  if (now.bufOverrun != b.bufOverrun) errors |= kCeRxOver;
  return errors;
}

uint32_t ModemLineEvents(int changed) {
  uint32_t events = 0;
  if (changed & TIOCM_CTS) events |= kEvCts;
  if (changed & TIOCM_DSR) events |= kEvDsr;
  if (changed & TIOCM_RNG) events |= kEvRing;
  if (changed & TIOCM_CD) events |= kEvRlsd;
  return events;
}

uint32_t ModemStatus(int lines) {
  uint32_t status = 0;
  if (lines & TIOCM_CTS) status |= kMsCtsOn;
  if (lines & TIOCM_DSR) status |= kMsDsrOn;
  if (lines & TIOCM_RNG) status |= kMsRingOn;
  if (lines & TIOCM_CD) status |= kMsRlsdOn;
  return status;
}

unsigned WatchedModemLines(uint32_t mask) {
  unsigned lines = 0;
  if (mask & kEvCts) lines |= TIOCM_CTS;
  if (mask & kEvDsr) lines |= TIOCM_DSR;
  if (mask & kEvRing) lines |= TIOCM_RNG;
  if (mask & kEvRlsd) lines |= TIOCM_CD;
  return lines;
}

bool NotSupported(int error) { return error == ENOTTY || error == EINVAL; }

}  // namespace cport::posix
