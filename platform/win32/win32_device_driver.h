// The Windows serial driver: opens COM ports by name for the component.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "cport/device.h"
#include "cport/lost_listener_slot.h"

namespace platform_win32 {

class Win32DeviceDriver : public cport::DeviceDriver {
 public:
  Win32DeviceDriver();

  // CreateFileA on "\\.\" + port: reading and writing, no sharing,
  // overlapped. A name that could leave the device namespace's top (empty,
  // ".", "..", holding "\", "/" or ":") names no port and fails with
  // ERROR_FILE_NOT_FOUND, as a missing port does.
  cport::OsError Open(const std::string& port, std::shared_ptr<cport::Device>& device) override;
  cport::OsError InvalidHandleError() const override;

  // Called at most once per opened device when it goes away under its open
  // handle (the adapter is unplugged, the other end of a mapped
  // pseudo-terminal goes), on the thread that noticed it (the one waiting
  // for events). It must not block. Applies to devices opened before and
  // after the call.
  void SetLostListener(std::function<void(const std::string& port)> listener);

 private:
  std::shared_ptr<cport::LostListenerSlot> lost_;
};

}  // namespace platform_win32
