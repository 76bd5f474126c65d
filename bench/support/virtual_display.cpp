/*
 * Runs a private X server and drives windows in it through command-line tools. The constructor
 * picks a display number, spawns Xvfb and polls it with xdpyinfo; FindWindow then yields a window
 * id that Click takes. Both pass the display name to xdotool in the environment of that one child.
 */
#include "support/virtual_display.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/child_process.h"

namespace bench {

VirtualDisplay::VirtualDisplay() {
  for (int n = 99; n < 160 && name_.empty(); ++n) {
    const std::string number = std::to_string(n);
    if (::access(("/tmp/.X" + number + "-lock").c_str(), F_OK) == 0 ||
        ::access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) == 0)
      continue;
    name_ = ":" + number;
  }
  if (name_.empty()) return;
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  SpawnOptions options;
  options.fds = {{0, null}, {1, null}, {2, null}};
  pid_ = Spawn({"Xvfb", name_, "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, options);
  ::close(null);
  // Answering is the condition; the limit only ends a server that never does.
  for (int i = 0; pid_ > 0 && i < 600; ++i) {
    if (Run({"xdpyinfo", "-display", name_}) == 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // An empty name makes Ok() false, while pid_ stays set so that the destructor still stops the
  // server.
  name_.clear();
}

VirtualDisplay::~VirtualDisplay() { Stop(pid_); }

std::string VirtualDisplay::FindWindow(pid_t pid, const std::string& title) const {
  std::string found;
  // With --sync xdotool waits until a window matches, so timeout ends it after 30 s with a nonzero
  // status. The anchors demand the whole title, which is read as a regular expression.
  if (Run({"timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--pid",
           std::to_string(pid), "--name", "^" + title + "$"},
          {{"DISPLAY", name_}}, &found) != 0)
    return {};
  // Of several matches, one id per line, the first is taken.
  return found.substr(0, found.find('\n'));
}

bool VirtualDisplay::Click(const std::string& window, int x, int y) const {
  return Run({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y),
              "click", "1"},
             {{"DISPLAY", name_}}) == 0;
}

}  // namespace bench
