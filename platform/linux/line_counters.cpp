/*
 * Turns what a serial tty's ioctls report into the component's event, error and status bits.
 * ReadLineCounters takes a snapshot, and CounterEvents and CounterErrors compare two of them, so
 * the caller keeps the earlier one. The modem functions translate through one table, kModemLines,
 * instead. No state is held between calls.
 */
#include "platform/linux/line_counters.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "cport/device.h"

namespace platform_linux {

bool ReadLineCounters(int fd, LineCounters& c) {
  serial_icounter_struct ic{};
  // On failure c keeps its old values, and errno still holds the reason for NotSupported to judge.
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
  // Tests for difference, not growth, so a counter that wraps still counts as moved.
  if (now.frame != b.frame || now.parity != b.parity || now.overrun != b.overrun ||
      now.bufOverrun != b.bufOverrun)
    events |= cport::kEvErr;
  if (now.brk != b.brk) events |= cport::kEvBreak;
  if (now.cts != b.cts) events |= cport::kEvCts;
  if (now.dsr != b.dsr) events |= cport::kEvDsr;
  if (now.rng != b.rng) events |= cport::kEvRing;
  if (now.dcd != b.dcd) events |= cport::kEvRlsd;
  return events;
}

uint32_t CounterErrors(const LineCounters& b, const LineCounters& now) {
  uint32_t errors = 0;
  if (now.frame != b.frame) errors |= cport::kCeFrame;
  if (now.parity != b.parity) errors |= cport::kCeRxParity;
  if (now.overrun != b.overrun) errors |= cport::kCeOverrun;
  // A break is an error here, while CounterEvents keeps it out of kEvErr.
  if (now.brk != b.brk) errors |= cport::kCeBreak;
  if (now.bufOverrun != b.bufOverrun) errors |= cport::kCeRxOver;
  return errors;
}

// Each modem input line: its ioctl bit, its event, its status bit.
struct ModemLine {
  int tiocm;
  uint32_t event;
  uint32_t status;
};
constexpr ModemLine kModemLines[] = {
    {TIOCM_CTS, cport::kEvCts, cport::kMsCtsOn},
    {TIOCM_DSR, cport::kEvDsr, cport::kMsDsrOn},
    {TIOCM_RNG, cport::kEvRing, cport::kMsRingOn},
    {TIOCM_CD, cport::kEvRlsd, cport::kMsRlsdOn},
};

uint32_t ModemLineEvents(int changed) {
  uint32_t events = 0;
  // Bits without a row add nothing: TIOCM_CTS | TIOCM_RTS gives just kEvCts.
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
  // Reads the table backwards, from event to line; kEvErr has no row and so asks for no line.
  for (const ModemLine& line : kModemLines)
    if (mask & line.event) lines |= static_cast<unsigned>(line.tiocm);
  return lines;
}

bool NotSupported(int error) { return error == ENOTTY || error == EINVAL; }

}  // namespace platform_linux
