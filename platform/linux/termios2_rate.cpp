// Only the kernel's own headers here: see termios2_rate.h.
#include "platform/linux/termios2_rate.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

#include <cerrno>

// <sys/ioctl.h> would pull in glibc's termios definitions again.
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;

namespace platform_linux {

int SetAnyRate(int fd, uint32_t rate) {
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) return errno;
  // CIBAUD zero means "input rate = output rate"; a value left there by an
  // earlier split-speed setting would keep the old input rate.
  t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= BOTHER;
  t.c_ispeed = rate;
  t.c_ospeed = rate;
  if (ioctl(fd, TCSETS2, &t) != 0) return errno;
  return 0;
}

int ReadRates(int fd, uint32_t& outputRate, uint32_t& inputRate) {
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) return errno;
  outputRate = t.c_ospeed;
  inputRate = t.c_ispeed;
  return 0;
}

}  // namespace platform_linux
