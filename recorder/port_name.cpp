#include "recorder/port_name.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace recorder {

namespace {

// The name when `path` lies at the top of `dev`.
std::optional<std::string> TopLevelName(const std::string& path, const std::string& dev) {
  const std::string prefix = dev + "/";
  if (path.rfind(prefix, 0) != 0) return std::nullopt;
  const std::string name = path.substr(prefix.size());
  if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  return name;
}

}  // namespace

std::optional<std::string> ResolvePortName(const std::string& spec, std::string& why,
                                           const std::string& dev) {
  if (spec.find('/') == std::string::npos) return spec;
  // Links are followed one at a time up to the first name at the top of the
  // device folder: a stable link of /dev/serial/by-id ends at ttyUSB0, and a
  // virtual port's link in /dev (to a pseudo-terminal) is itself the port.
  std::filesystem::path path = std::filesystem::path(spec).lexically_normal();
  for (int hops = 0; hops < 40; ++hops) {
    if (const auto name = TopLevelName(path.string(), dev)) return name;
    char target[4096];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n < 0) {
      struct stat st{};
      if (errno == EINVAL && ::stat(path.c_str(), &st) == 0) {
        why = spec + " is not a port in " + dev;
      } else {
        why = spec + ": " + std::strerror(errno == EINVAL ? ENOENT : errno);
      }
      return std::nullopt;
    }
    const std::filesystem::path next(std::string(target, static_cast<std::size_t>(n)));
    path = (next.is_absolute() ? next : path.parent_path() / next).lexically_normal();
  }
  why = spec + ": " + std::strerror(ELOOP);
  return std::nullopt;
}

std::string DisplayName(const std::string& spec) {
  constexpr const char* kDev = "/dev/";
  if (spec.rfind(kDev, 0) == 0 && spec.find('/', 5) == std::string::npos) return spec.substr(5);
  return spec;
}

}  // namespace recorder
