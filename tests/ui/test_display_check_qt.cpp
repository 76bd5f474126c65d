// Whether the Qt backend finds a display, from the variables Qt reads.
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "ui/qt/qt_display_check.h"

namespace {

// An empty optional means unset, which stays distinct from a variable set to the empty string.
struct Env {
  std::optional<std::string> platform, display, wayland;
};

void Set(const char* name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

// Copies the value, since a later setenv or unsetenv may invalidate the pointer getenv returned.
std::optional<std::string> Get(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

TEST(DisplayCheck, FollowsThePlatformAndItsServer) {
  const std::nullopt_t unset = std::nullopt;
  struct Case {
    Env env;
    bool available;
  };
  // A platform list passes if one entry can work: "wayland;xcb" with only DISPLAY set passes
  // through xcb, and "xcb;offscreen" needs no server at all. A single "xcb" with only
  // WAYLAND_DISPLAY set fails, as the other server does not count.
  const Case cases[] = {
      {{unset, unset, unset}, false},
      {{unset, "", ""}, false},
      {{unset, ":0", unset}, true},
      {{unset, unset, "wayland-0"}, true},
      {{"", ":0", unset}, true},
      {{"offscreen", unset, unset}, true},
      {{"minimal", unset, unset}, true},
      {{"vnc:size=800x600", unset, unset}, true},
      {{"xcb", unset, "wayland-0"}, false},
      {{"xcb:nograb", ":1", unset}, true},
      {{"wayland", ":0", unset}, false},
      {{"wayland-egl", unset, "wayland-1"}, true},
      {{"wayland;xcb", ":0", unset}, true},
      {{"wayland;xcb", unset, unset}, false},
      {{"xcb;offscreen", unset, unset}, true},
  };
  const Env saved{Get("QT_QPA_PLATFORM"), Get("DISPLAY"), Get("WAYLAND_DISPLAY")};
  for (const Case& c : cases) {
    // All three are set or unset for each case, so nothing carries over from the case before.
    Set("QT_QPA_PLATFORM", c.env.platform);
    Set("DISPLAY", c.env.display);
    Set("WAYLAND_DISPLAY", c.env.wayland);
    // EXPECT rather than ASSERT: a failed case does not leave the function, so the rest still run
    // and the saved values are put back below.
    EXPECT_EQ(ui::qt::DisplayAvailable(), c.available)
        << "QT_QPA_PLATFORM=" << c.env.platform.value_or("(unset)")
        << " DISPLAY=" << c.env.display.value_or("(unset)")
        << " WAYLAND_DISPLAY=" << c.env.wayland.value_or("(unset)");
  }
  Set("QT_QPA_PLATFORM", saved.platform);
  Set("DISPLAY", saved.display);
  Set("WAYLAND_DISPLAY", saved.wayland);
}

}  // namespace
