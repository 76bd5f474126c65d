// Terminal calls that every Linux kernel serving a serial port has, but
// that qemu-user (which runs the ARM builds' tests) lacks: TCGETS2/TCSETS2
// (any rate) and TIOCGEXCL return ENOSYS there, and CMSPAR (mark and space
// parity) is refused or dropped. Each check looks at the terminal `fd` and gives
// the reason for a test that needs the call to skip, or nothing when the
// call works; any other failure is left to the test.
#pragma once

#include <optional>
#include <string>

namespace test_support {

std::optional<std::string> LacksAnyRate(int fd);
std::optional<std::string> LacksExclusiveQuery(int fd);
std::optional<std::string> DropsMarkParity(int fd);

}  // namespace test_support
