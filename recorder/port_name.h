// From the PORT a user gives to the name the serial driver opens (a node
// name in /dev).
#pragma once

#include <optional>
#include <string>

namespace recorder {

// "ttyUSB0" and "/dev/ttyUSB0" name ttyUSB0. Any other path (a link such as
// /dev/serial/by-id/usb-...) is followed one link at a time to the first
// name at the top of `dev`, which is looked up anew at every open. Nothing
// when the path names nothing (yet) or ends elsewhere; `why` then says which.
std::optional<std::string> ResolvePortName(const std::string& given, std::string& why,
                                           const std::string& dev = "/dev");

// Why the node `name` in `dev` is no serial port, as far as the node tells
// before it is opened for reading and writing (opening a device can have
// effects of its own): not a character device, the pseudo-terminal
// multiplexer (/dev/ptmx, which would make a new terminal), or a device
// that sysfs (`sysDevChar`) files under another subsystem than tty, such
// as /dev/null or /dev/zero. Nothing when it may be one, or does not exist.
std::optional<std::string> PortNodeRefusal(const std::string& name, const std::string& dev = "/dev",
                                           const std::string& sysDevChar = "/sys/dev/char");

// The name shown in messages and used for the index: the given without /dev/.
std::string DisplayName(const std::string& given);

}  // namespace recorder
