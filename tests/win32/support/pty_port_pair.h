// Two COM ports of the Wine prefix joined by a socat pseudo-terminal pair.
//
// The prefix maps COM5 and COM6 to two links (cmake/wine-prefix.sh); socat,
// started from inside Wine as a Linux program, puts the two ends of a
// pseudo-terminal pair there. What is written to one port arrives on the
// other. Unplug ends socat, which is what pulling an adapter looks like to
// the port. Wine's serial driver needs the modem-line shim (tests/win32/shim)
// loaded to wait for events on a pseudo-terminal.
//
// COM1 and COM2 are never used: Wine maps the machine's console port there.
#pragma once

#include <string>

namespace win32test {

inline constexpr const char* kPort = "COM5";
inline constexpr const char* kPeer = "COM6";

class PtyPortPair {
 public:
  PtyPortPair() = default;
  ~PtyPortPair();
  PtyPortPair(const PtyPortPair&) = delete;
  PtyPortPair& operator=(const PtyPortPair&) = delete;

  // Starts socat and waits until both links are there. False with the
  // reason when this is no Wine prefix made for the tests.
  bool Start(std::string& why);
  // Ends socat and waits until its links are gone (20 s at most).
  void Unplug();

 private:
  std::string link_;  // of kPort, a Linux path
  std::string peerLink_;
  std::string pidFile_;
  bool running_ = false;
};

// Runs `script` with /bin/sh as a Linux program, without waiting for it.
bool RunLinuxShell(const std::string& script);
// A Linux path as Wine's Z: drive shows it.
std::string DosPath(const std::string& linuxPath);
// Waits until the regular file at the Linux path exists (or, with `present`
// false, is gone); false after 20 s.
bool AwaitFile(const std::string& linuxPath, bool present);

}  // namespace win32test
