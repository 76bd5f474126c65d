#include "tests/support/emulator_gaps.h"

#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <cstdint>

#include "platform/linux/termios2_rate.h"

namespace test_support {

std::optional<std::string> LacksAnyRate(int fd) {
  uint32_t out = 0, in = 0;
  if (platform_linux::ReadRates(fd, out, in) == ENOSYS) {
    return "TCGETS2 returns ENOSYS here (qemu-user): no rate outside the standard table can be set";
  }
  return std::nullopt;
}

std::optional<std::string> LacksExclusiveQuery(int fd) {
  int exclusive = 0;
  if (::ioctl(fd, TIOCGEXCL, &exclusive) != 0 && errno == ENOSYS) {
    return "TIOCGEXCL returns ENOSYS here (qemu-user): the exclusive mode cannot be read back";
  }
  return std::nullopt;
}

std::optional<std::string> DropsMarkParity(int fd) {
  termios before{};
  if (::tcgetattr(fd, &before) != 0) return std::nullopt;
  termios asked = before;
  asked.c_cflag |= PARENB | PARODD | CMSPAR;
  termios kept{};
  const bool dropped = ::tcsetattr(fd, TCSANOW, &asked) != 0 || ::tcgetattr(fd, &kept) != 0 ||
                       (kept.c_cflag & CMSPAR) == 0;
  ::tcsetattr(fd, TCSANOW, &before);
  if (dropped)
    return "CMSPAR is refused or dropped here (qemu-user): mark and space parity cannot be set";
  return std::nullopt;
}

}  // namespace test_support
