// Windows port names: COM5, or \\.\COM10 as Windows spells a device that
// an older program could not open by its bare name (COM10 and above). The
// serial driver adds the prefix itself, so it is taken off here.
#include <string_view>

#include "recorder/port_name.h"
#include "recorder/shown_name.h"

namespace recorder {

namespace {

std::string WithoutDevicePrefix(const std::string& given) {
  for (const std::string_view prefix : {R"(\\.\)", "//./"}) {
    if (given.rfind(prefix, 0) == 0) return given.substr(prefix.size());
  }
  return given;
}

}  // namespace

std::optional<std::string> ResolvePortName(const std::string& given, std::string& why,
                                           const std::string& /*dev*/) {
  const std::string name = WithoutDevicePrefix(given);
  // Anything with a path in it would open a file or another device.
  if (name.empty() || name.find_first_of(R"(\/:)") != std::string::npos) {
    why = Shown(given) + " is not a port name (such as COM5 or \\\\.\\COM10)";
    return std::nullopt;
  }
  return name;
}

// A port is opened by its name alone; there is no node to look at first.
std::optional<std::string> PortNodeRefusal(const std::string& /*name*/,
                                           const std::string& /*dev*/,
                                           const std::string& /*sysDevChar*/) {
  return std::nullopt;
}

std::string DisplayName(const std::string& given) { return WithoutDevicePrefix(given); }

}  // namespace recorder
