#include "recorder/port_name.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "recorder/shown_name.h"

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

std::optional<std::string> ResolvePortName(const std::string& given, std::string& why,
                                           const std::string& dev) {
  if (given.find('/') == std::string::npos) return given;
  // Links are followed one at a time up to the first name at the top of the
  // device folder: a stable link of /dev/serial/by-id ends at ttyUSB0, and a
  // virtual port's link in /dev (to a pseudo-terminal) is itself the port.
  std::filesystem::path path = std::filesystem::path(given).lexically_normal();
  for (int hops = 0; hops < 40; ++hops) {
    if (const auto name = TopLevelName(path.string(), dev)) return name;
    char target[4096];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n < 0) {
      struct stat st {};
      if (errno == EINVAL && ::stat(path.c_str(), &st) == 0) {
        why = Shown(given) + " is not a port in " + Shown(dev);
      } else {
        why = Shown(given) + ": " + std::strerror(errno == EINVAL ? ENOENT : errno);
      }
      return std::nullopt;
    }
    const std::filesystem::path next(std::string(target, static_cast<std::size_t>(n)));
    path = (next.is_absolute() ? next : path.parent_path() / next).lexically_normal();
  }
  why = Shown(given) + ": " + std::strerror(ELOOP);
  return std::nullopt;
}

std::optional<std::string> PortNodeRefusal(const std::string& name, const std::string& dev,
                                           const std::string& sysDevChar) {
  const std::string node = dev + "/" + name;
  struct stat st {};
  if (::stat(node.c_str(), &st) != 0) return std::nullopt;
  const std::string shown = Shown(DisplayName(node));
  if (!S_ISCHR(st.st_mode)) return shown + " is not a serial port (not a character device)";
  const unsigned major = ::major(st.st_rdev);
  const unsigned minor = ::minor(st.st_rdev);
  // The multiplexer's major and minor are fixed by the kernel.
  if (major == 5 && minor == 2)
    return shown + " is the pseudo-terminal multiplexer, not a serial port";
  // Pseudo-terminals have no entry there; every other terminal is in "tty".
  std::error_code error;
  const std::filesystem::path subsystem = std::filesystem::read_symlink(
      sysDevChar + "/" + std::to_string(major) + ":" + std::to_string(minor) + "/subsystem", error);
  if (!error && subsystem.filename() != "tty") {
    return shown + " is not a serial port (a " + subsystem.filename().string() + " device)";
  }
  return std::nullopt;
}

std::string DisplayName(const std::string& given) {
  constexpr const char* kDev = "/dev/";
  if (given.rfind(kDev, 0) == 0 && given.find('/', 5) == std::string::npos) return given.substr(5);
  return given;
}

}  // namespace recorder
