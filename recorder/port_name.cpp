#include "recorder/port_name.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace recorder {

std::optional<std::string> ResolvePortName(const std::string& spec, std::string& why,
                                           const std::string& dev) {
  const std::string prefix = dev + "/";
  if (spec.find('/') == std::string::npos) return spec;
  if (spec.rfind(prefix, 0) == 0 && spec.find('/', prefix.size()) == std::string::npos) {
    return spec.substr(prefix.size());
  }
  std::unique_ptr<char, decltype(&::free)> real(::realpath(spec.c_str(), nullptr), &::free);
  if (!real) {
    why = spec + ": " + std::strerror(errno);
    return std::nullopt;
  }
  const std::string target = real.get();
  if (target.rfind(prefix, 0) != 0 || target.find('/', prefix.size()) != std::string::npos) {
    why = spec + " leads to " + target + ", which is not a port in " + dev;
    return std::nullopt;
  }
  return target.substr(prefix.size());
}

std::string DisplayName(const std::string& spec) {
  constexpr const char* kDev = "/dev/";
  if (spec.rfind(kDev, 0) == 0 && spec.find('/', 5) == std::string::npos) return spec.substr(5);
  return spec;
}

}  // namespace recorder
