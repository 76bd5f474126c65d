// Puts a line record onto an open tty: the mapped attributes, a rate termios
// has no constant for, and the DTR and RTS lines, checked by reading back.
#pragma once

#include "cport/device.h"

namespace platform_linux {

// 0, or the error of the step that failed; EINVAL for settings the line
// cannot do (see termios_mapping.h), also when the driver dropped part of
// them silently. A refused record leaves the line as it was. `isPty`: the
// kernel forces a pseudo-terminal's framing, which is no refusal.
cport::OsError ApplyLineSettings(int fd, bool isPty, const cport::LineSettings& line);

}  // namespace platform_linux
