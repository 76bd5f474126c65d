#include "ui/qt/qt_display_check.h"

#include <cstdlib>
#include <string_view>

namespace ui::qt {

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// One entry of QT_QPA_PLATFORM: a plugin name, perhaps followed by
// ":options".
bool PlatformUsable(std::string_view entry) {
  const std::string_view name = entry.substr(0, entry.find(':'));
  if (name.empty()) return false;
  if (name == "xcb") return IsSet("DISPLAY");
  if (name.starts_with("wayland")) return IsSet("WAYLAND_DISPLAY");
  return true;
}

}  // namespace

bool DisplayAvailable() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform == nullptr || platform[0] == '\0')
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
  // Qt tries each of a ";"-separated list in turn.
  std::string_view rest = platform;
  for (;;) {
    const std::size_t end = rest.find(';');
    if (PlatformUsable(rest.substr(0, end))) return true;
    if (end == std::string_view::npos) return false;
    rest.remove_prefix(end + 1);
  }
}

}  // namespace ui::qt
