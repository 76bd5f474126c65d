// Any line rate through the kernel's second termios record.
//
// <termios.h> and <asm/termbits.h> define the same names differently, so the
// calls that need the kernel record live in a file of their own and this
// header uses plain types only.
#pragma once

#include <cstdint>

namespace platform_linux {

// Sets input and output rate to `rate` bits per second (BOTHER), leaving every
// other setting as it is. Returns 0 or errno.
int SetAnyRate(int fd, uint32_t rate);

// Reads back the output and input rate the driver holds. Returns 0 or errno.
int ReadRates(int fd, uint32_t& outputRate, uint32_t& inputRate);

}  // namespace platform_linux
