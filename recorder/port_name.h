// From the PORT a user gives to the name the serial driver opens (a node
// name in /dev).
#pragma once

#include <optional>
#include <string>

namespace recorder {

// "ttyUSB0" and "/dev/ttyUSB0" name ttyUSB0. Any other path (a link such as
// /dev/serial/by-id/usb-...) is followed to the node it names now, which
// must lie at the top of `dev`. Nothing when the path names nothing (yet) or
// a node elsewhere; `why` then says which.
std::optional<std::string> ResolvePortName(const std::string& spec, std::string& why,
                                           const std::string& dev = "/dev");

// The name shown in messages and used for the index: the spec without /dev/.
std::string DisplayName(const std::string& spec);

}  // namespace recorder
