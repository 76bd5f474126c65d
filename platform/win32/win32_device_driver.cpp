/*
 * Opens a serial port by name and hands back a device that reports its own loss. Open checks the
 * name, converts it to the ANSI code page and opens the handle. The device's callback shares
 * ownership of the listener slot, not of the driver, so SetLostListener also reaches devices
 * opened before it.
 */
#include "platform/win32/win32_device_driver.h"

#include <utility>

#include "platform/win32/win32_device.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/windows_api.h"

namespace platform_win32 {

namespace {

bool IsPortName(const std::string& port) {
  if (port.empty() || port == "." || port == "..") return false;
  // The explicit length 4 keeps the NUL in the set. "COM3" passes; "COM3:" and "a\b" do not.
  return port.find_first_of(std::string("\\/:\0", 4)) == std::string::npos;
}

}  // namespace

Win32DeviceDriver::Win32DeviceDriver() : lost_(std::make_shared<cport::LostListenerSlot>()) {}

cport::OsError Win32DeviceDriver::Open(const std::string& port,
                                       std::shared_ptr<cport::Device>& device) {
  device.reset();
  if (!IsPortName(port)) return ERROR_FILE_NOT_FOUND;
  const std::string name = "\\\\.\\" + platform_win32::Utf8ToAnsi(port);
  HANDLE h = ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, nullptr);
  if (h == INVALID_HANDLE_VALUE) return static_cast<cport::OsError>(::GetLastError());
  std::shared_ptr<cport::LostListenerSlot> slot = lost_;
  device =
      std::make_shared<Win32Device>(h, port, [slot](const std::string& p) { slot->Notify(p); });
  return 0;
}

cport::OsError Win32DeviceDriver::InvalidHandleError() const { return ERROR_INVALID_HANDLE; }

void Win32DeviceDriver::SetLostListener(std::function<void(const std::string& port)> listener) {
  lost_->Set(std::move(listener));
}

}  // namespace platform_win32
