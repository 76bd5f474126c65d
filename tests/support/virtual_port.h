// Linux only. Two linked pseudo-terminals made by socat, each reachable by a
// link of the test's choosing: the port (opened by the program, like an
// adapter's node) and the far end (fed by the test). socat ends with the
// object, and with the test process should that die first.
#pragma once

#include <sys/types.h>

#include <string>

namespace test_support {

class VirtualPort {
 public:
  // Waits (up to 10 s) until both links name terminals. socat's own output
  // goes to `log`, or nowhere when it is empty.
  VirtualPort(std::string portLink, std::string farLink, const std::string& log = {});
  ~VirtualPort();
  VirtualPort(const VirtualPort&) = delete;
  VirtualPort& operator=(const VirtualPort&) = delete;

  // False when socat is missing or could not make the pair.
  bool Ready() const;
  const std::string& PortPath() const { return portLink_; }
  const std::string& FarPath() const { return farLink_; }
  // Ends socat: both terminals hang up, as an unplugged adapter's would.
  void Kill();

 private:
  std::string portLink_;
  std::string farLink_;
  pid_t pid_ = -1;
};

}  // namespace test_support
