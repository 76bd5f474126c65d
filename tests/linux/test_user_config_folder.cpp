// The user's configuration folder on Linux, from the environment as the XDG
// base directory rules read it.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/linux/linux_file_system.h"

namespace {

// Sets or unsets one variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(UserConfigFolder, FollowsTheEnvironment) {
  const passwd* user = ::getpwuid(::geteuid());
  ASSERT_NE(user, nullptr);
  const std::string fromDatabase = std::string(user->pw_dir) + "/.config/";
  struct Case {
    std::optional<std::string> xdg, home;
    std::string folder;
  };
  const Case cases[] = {
      {"/cfg", "/home/u", "/cfg/"},
      {"/cfg/", "/home/u", "/cfg/"},
      {"relative/cfg", "/home/u", "/home/u/.config/"},  // a relative value is ignored
      {"", "/home/u/", "/home/u/.config/"},
      {std::nullopt, "/home/u", "/home/u/.config/"},
      {std::nullopt, "", fromDatabase},
      {std::nullopt, std::nullopt, fromDatabase},
  };
  platform_linux::LinuxFileSystem fs;
  for (const Case& c : cases) {
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(fs.UserConfigFolder(), c.folder)
        << c.xdg.value_or("(unset)") << " " << c.home.value_or("(unset)");
  }
}

}  // namespace
