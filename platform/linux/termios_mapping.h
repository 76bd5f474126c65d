// The line record of the component mapped onto termios.
//
// A pure function: it touches no device, so it can be tested and fuzzed on
// its own. What Linux cannot do is refused with EINVAL instead of being done
// some other way; where a field has no termios equivalent and only its
// neutral value is accepted, the comment in the source says so.
#pragma once

#include <termios.h>

#include <cstdint>

#include "cport/device.h"

namespace platform_linux {

// What to do with an output modem line after the attributes are set.
enum class LineDrive { Leave, On, Off };

struct TermiosPlan {
  termios attrs{};
  // Non-zero: a rate without a B constant; set it through termios2 after the
  // attributes (which then carry B38400 as a placeholder).
  uint32_t customRate = 0;
  // The requested rate as a B constant, for comparing what the driver kept.
  speed_t standardSpeed = B0;
  LineDrive dtr = LineDrive::Leave;
  LineDrive rts = LineDrive::Leave;
};

// Builds the attributes from `current` (raw mode, then every field of
// `line`). Returns 0 or EINVAL; `plan` is only meaningful on 0.
int MapLineSettings(const cport::LineSettings& line, const termios& current, TermiosPlan& plan);

// The B constant of a rate, or B0 when termios has none.
speed_t StandardSpeed(uint32_t rate);

// The flags whose value a driver may refuse silently; compared after setting.
inline constexpr tcflag_t kCheckedCflags = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
inline constexpr tcflag_t kCheckedIflags = INPCK | IXON | IXOFF;

}  // namespace platform_linux
