// The device removal monitor: a hidden window that receives device-change
// messages, decodes the arrival and removal of USB devices and serial ports,
// and reports each through one of four callbacks.
//
// Every serial port component owns one and binds OnPortRemoval to its
// PortRemoved; the other three callbacks are free for any owner. Everything
// runs on the UI thread; no callback runs once the monitor is destroyed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cport/device_change.h"
#include "cport/main_thread.h"

namespace cport {

struct TVidPid {
  uint16_t VendorId = 0;
  uint16_t ProductId = 0;
  bool operator==(const TVidPid&) const = default;
};

// The vendor and product id of a USB device path such as
// \\?\USB#VID_0403&PID_6001#A600XYZ#{a5dcbf10-...}: taken from the segment
// between the first and the second "#"; (0, 0) when the path has another shape.
TVidPid ParseVidPid(std::string_view path);

// The DEV_BROADCAST_DEVICEINTERFACE_A filter that asks for USB device
// interface notifications (RegisterDeviceNotification on Windows).
std::array<uint8_t, 32> MakeUsbInterfaceFilter();

class TUsbClass {
 public:
  using TUsbDeviceEvent =
      std::function<void(TUsbClass* Sender, uint16_t VendorId, uint16_t ProductId)>;
  using TPortEvent = std::function<void(TUsbClass* Sender, const std::string& PortName)>;

  // Creates the hidden window through `mainThread` and joins `hub`; null for
  // either stands for the process-wide default (DefaultMainThread,
  // DefaultDeviceChangeHub). Without UI-thread services there is no window,
  // and without a hub nothing is joined: the monitor then hears nothing, as a
  // window whose registration failed. Construct on the UI thread.
  explicit TUsbClass(MainThread* mainThread = nullptr, DeviceChangeHub* hub = nullptr);
  // Leaves the hub and destroys the window; no callback runs afterwards.
  ~TUsbClass();
  TUsbClass(const TUsbClass&) = delete;
  TUsbClass& operator=(const TUsbClass&) = delete;

  // True when the monitor has a window that a hub delivers to.
  bool Listening() const { return FMembership != nullptr; }

  // The window procedure: kDeviceChangeMessage (lParam: the address of a
  // DeviceChangeRecord, or 0) runs DeviceChange; every other message gets the
  // default answer 0. An exception from a callback goes to the application's
  // standard exception display and the result is 0.
  intptr_t WindowProc(const WindowMessage& message, MessageContext* context = nullptr);

  // The device-change dispatch. Only arrival (0x8000) and remove-complete
  // (0x8004) are read; a record too short for what its type needs, or whose
  // name has no terminating zero within it, is ignored. A callback's
  // exception passes through.
  void DeviceChange(uintptr_t wParam, DeviceChangeRecord record);

  TUsbDeviceEvent OnUsbDeviceRemoval;
  TUsbDeviceEvent OnUsbDeviceArrival;
  TPortEvent OnPortRemoval;
  TPortEvent OnPortArrival;

 private:
  MainThread* FMainThread = nullptr;
  bool FDestroying = false;
  std::unique_ptr<HiddenReceiver> FWindow;
  // Declared after the window: it must end (and finish any delivery in
  // flight) before the window goes.
  std::unique_ptr<DeviceChangeHub::Membership> FMembership;
};

}  // namespace cport
