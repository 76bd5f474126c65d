// The Linux serial driver: opens ttys by port name for the component.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "cport/device.h"
#include "cport/lost_listener_slot.h"

namespace platform_linux {

class PosixDeviceDriver : public cport::DeviceDriver {
 public:
  // `deviceRoot`: the folder that holds the device nodes.
  explicit PosixDeviceDriver(std::string deviceRoot = "/dev");

  // The port name is a node name in the device folder. A name that could
  // reach outside it (empty, ".", "..", containing "/" or NUL) is no port and
  // fails with ENOENT, as a name that names nothing would. A port that another
  // user holds fails with EBUSY.
  cport::OsError Open(const std::string& port, std::shared_ptr<cport::Device>& device) override;
  cport::OsError InvalidHandleError() const override;

  // Called at most once per opened device when its line hangs up (the
  // adapter is unplugged, the other end of a pseudo-terminal goes away), on
  // the thread that noticed it (the one waiting for events). It must not
  // block. Applies to devices opened before and after the call.
  void SetHangupListener(std::function<void(const std::string& port)> listener);

 private:
  std::string deviceRoot_;
  std::shared_ptr<cport::LostListenerSlot> hangup_;
};

}  // namespace platform_linux
