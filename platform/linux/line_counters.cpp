/*
 * Turns the serial driver's counters and modem line bits into event, error and status masks. A
 * caller takes one counter snapshot, later another, and compares the two; the functions keep no
 * state, so the caller holds the older snapshot. Modem bits go through one shared table, in either
 * direction.
 */
#include "platform/linux/line_counters.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "cport/device.h"

namespace cport::posix {

bool ReadLineCounters(int fd, LineCounters& c) {
  serial_icounter_struct ic{};
  // On failure `c` keeps its earlier values, since it is filled only after the ioctl succeeds.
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
  // Compared for inequality, not order, so a counter that wraps still registers. Several steps
  // merge into one bit: cts going from 4 to 6 gives a single kEvCts.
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
  // A break counts as an error here, while CounterEvents reports it as kEvBreak, apart from
  // kEvErr.
  if (now.brk != b.brk) errors |= kCeBreak;
  if (now.bufOverrun != b.bufOverrun) errors |= kCeRxOver;
  return errors;
}

// Each modem input line: its ioctl bit, its event, its status bit.
struct ModemLine {
  int tiocm;
  uint32_t event;
  uint32_t status;
};
constexpr ModemLine kModemLines[] = {
    {TIOCM_CTS, kEvCts, kMsCtsOn},
    {TIOCM_DSR, kEvDsr, kMsDsrOn},
    {TIOCM_RNG, kEvRing, kMsRingOn},
    {TIOCM_CD, kEvRlsd, kMsRlsdOn},
};

uint32_t ModemLineEvents(int changed) {
  uint32_t events = 0;
  for (const ModemLine& line : kModemLines)
    if (changed & line.tiocm) events |= line.event;
  return events;
}

uint32_t ModemStatus(int lines) {
  uint32_t status = 0;
  for (const ModemLine& line : kModemLines)
    if (lines & line.tiocm) status |= line.status;
  return status;
}

unsigned WatchedModemLines(uint32_t mask) {
  unsigned lines = 0;
  // The table read backwards: a mask of kEvCts | kEvErr yields just TIOCM_CTS, as kEvErr has no
  // row.
  for (const ModemLine& line : kModemLines)
    if (mask & line.event) lines |= static_cast<unsigned>(line.tiocm);
  return lines;
}

bool NotSupported(int error) { return error == ENOTTY || error == EINVAL; }

}  // namespace cport::posix
