// What the tty's status ioctls report, in the component's terms: the UART's
// error and line counters, and the modem input lines.
//
// A pseudo-terminal has neither (the ioctls fail with ENOTTY): callers treat
// that as "no such lines or counters", never as a failure.
#pragma once

#include <cstdint>

namespace platform_linux {

// The counters of a UART (TIOCGICOUNT), as far as events and errors use them.
struct LineCounters {
  int frame = 0, parity = 0, overrun = 0, brk = 0, bufOverrun = 0;
  int cts = 0, dsr = 0, rng = 0, dcd = 0;
};

// False when the device has no counters (or the call failed).
bool ReadLineCounters(int fd, LineCounters& counters);

// The line events (kEvErr, kEvBreak, kEvCts, kEvDsr, kEvRing, kEvRlsd) whose
// counters moved from `before` to `now`.
uint32_t CounterEvents(const LineCounters& before, const LineCounters& now);
// The line errors (kCe...) whose counters moved from `before` to `now`.
uint32_t CounterErrors(const LineCounters& before, const LineCounters& now);

// The line events of the modem inputs that differ in `changedLines`
// (TIOCM_... bits), for a device without counters.
uint32_t ModemLineEvents(int changedLines);
// The modem status (kMs...On) of the input lines that are on in `lines`.
uint32_t ModemStatus(int lines);
// The modem inputs (TIOCM_... bits) whose events `eventMask` asks for.
unsigned WatchedModemLines(uint32_t eventMask);

// "This device has no such lines or counters" rather than a failure.
bool NotSupported(int error);

}  // namespace platform_linux
