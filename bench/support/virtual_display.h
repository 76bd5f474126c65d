// A virtual X display (Xvfb) for the real window, and the clicks a user
// would make in it (xdotool).
#pragma once

#include <sys/types.h>

#include <string>

namespace bench {

class VirtualDisplay {
 public:
  // Starts Xvfb on the first free display number and waits until it answers.
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool Ok() const { return pid_ > 0 && !name_.empty(); }
  const std::string& Name() const { return name_; }  // ":99"
  pid_t Pid() const { return pid_; }

  // The visible top-level window of process `pid` titled `title`, waited for
  // up to 30 s; empty when none appeared.
  std::string FindWindow(pid_t pid, const std::string& title) const;
  // A left click at (x, y) of `window`'s client area.
  bool Click(const std::string& window, int x, int y) const;

 private:
  std::string name_;
  pid_t pid_ = -1;
};

}  // namespace bench
