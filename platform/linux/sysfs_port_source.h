// The installed serial ports of a Linux system.
//
// Hardware-backed ttys are those of /sys/class/tty that have a `device` link
// and a node in /dev; legacy ttyS* entries exist whether or not a UART is
// there, so those are kept only when their `type` is not 0 (PORT_UNKNOWN).
// Virtual ports are links at the top of /dev whose target is a
// pseudo-terminal (what `socat pty,link=/dev/ttyV0` makes). The port name is
// the name under /dev; the device is /dev/ + name.
#pragma once

#include <string>
#include <vector>

#include "cport/port_list.h"

namespace platform_linux {

class SysfsPortSource : public cport::NamedPortListSource {
 public:
  // The roots are parameters so that tests can point them at a fake tree.
  explicit SysfsPortSource(std::string sysClassTty = "/sys/class/tty", std::string dev = "/dev");

  // Collects the names; the steps then give them one by one.
  int32_t Open() override;
  void Close() override;

 protected:
  std::string ValueName(uint32_t index) const override;

 private:
  std::string sysClassTty_;
  std::string dev_;
};

}  // namespace platform_linux
