// Device-change messages: the records, and the channel from the platform to
// every removal monitor.
//
// A device change travels as the Windows message does: code 0x0219, wParam
// the kind of change, and a record with the Windows byte layout (the
// DEV_BROADCAST_* structures, little-endian). So the decoding is the same on
// every platform, and the Windows port hands the system's bytes on unchanged.
//
// On platforms without such broadcasts the platform code detects changes on
// threads of its own and gives them to a `DeviceChangeHub`. Each monitor
// joins the hub with its hidden receiver; the hub's own notifier thread sends
// every change to every member, so the message is processed on the UI thread
// (also while the UI thread waits for an event thread's end) and the
// detecting thread never waits for it. That matters: the detecting thread may
// be a component's event thread, which the UI thread's reaction ends.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "cport/main_thread.h"

namespace cport {

// The message and the values of the records, as Windows numbers them.
inline constexpr uint32_t kDeviceChangeMessage = 0x0219;    // WM_DEVICECHANGE
inline constexpr uintptr_t kDeviceArrival = 0x8000;         // DBT_DEVICEARRIVAL
inline constexpr uintptr_t kDeviceRemoveComplete = 0x8004;  // DBT_DEVICEREMOVECOMPLETE
inline constexpr uint32_t kDevTypePort = 3;                 // DBT_DEVTYP_PORT
inline constexpr uint32_t kDevTypeDeviceInterface = 5;      // DBT_DEVTYP_DEVICEINTERFACE

// Byte offsets within the records.
inline constexpr size_t kRecordTypeOffset = 4;       // dbch_devicetype
inline constexpr size_t kPortNameOffset = 12;        // dbcp_name
inline constexpr size_t kInterfaceClassOffset = 12;  // dbcc_classguid
inline constexpr size_t kInterfaceNameOffset = 28;   // dbcc_name

// The USB device interface class A5DCBF10-6530-11D2-901F-00C04FB951ED, as it
// lies in memory.
inline constexpr std::array<uint8_t, 16> kUsbDeviceInterfaceClass = {
    0x10, 0xBF, 0xDC, 0xA5, 0x30, 0x65, 0xD2, 0x11, 0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED};

// The bytes of one record, with their length; empty when the message has none.
using DeviceChangeRecord = std::span<const uint8_t>;

// A DEV_BROADCAST_PORT_A record naming `port`.
std::vector<uint8_t> MakePortRecord(std::string_view port);
// A DEV_BROADCAST_DEVICEINTERFACE_A record of `interfaceClass` with `path`.
std::vector<uint8_t> MakeDeviceInterfaceRecord(const std::array<uint8_t, 16>& interfaceClass,
                                               std::string_view path);

// The message a hub sends to a member's receiver: msg kDeviceChangeMessage,
// wParam the change, lParam the address of a DeviceChangeRecord that stays
// valid until the receiver replies or returns (0 when there is no record).
WindowMessage MakeDeviceChangeMessage(uintptr_t wParam, const DeviceChangeRecord* record);
// The record a message built that way carries (empty for lParam 0).
DeviceChangeRecord RecordOfMessage(const WindowMessage& message);

class DeviceChangeHub {
 public:
  DeviceChangeHub();
  // Stops the notifier; changes still queued are dropped. Members may outlive
  // the hub (they then simply receive nothing more).
  ~DeviceChangeHub();
  DeviceChangeHub(const DeviceChangeHub&) = delete;
  DeviceChangeHub& operator=(const DeviceChangeHub&) = delete;

  struct State;
  struct Member;

  // A receiver's place in the hub. Leaving (destruction) takes it out of
  // every delivery still to come and waits for one in flight to it to end,
  // serving the UI thread meanwhile, so the receiver may be destroyed right
  // after. Leave on the UI thread of the receiver.
  class Membership {
   public:
    Membership(std::shared_ptr<State> state, std::shared_ptr<Member> member);
    ~Membership();
    Membership(const Membership&) = delete;
    Membership& operator=(const Membership&) = delete;

   private:
    std::shared_ptr<State> state_;
    std::shared_ptr<Member> member_;
  };

  // Adds `receiver`, created by `mainThread`, to every later broadcast until
  // the membership ends. The receiver must outlive the membership.
  std::unique_ptr<Membership> Join(MainThread& mainThread, HiddenReceiver& receiver);

  // Any thread. Queues one change for every member and returns at once.
  void Broadcast(uintptr_t wParam, std::vector<uint8_t> record);

 private:
  void Run();

  std::shared_ptr<State> state_;
  std::thread notifier_;
};

// The hub monitors join when none is given; set by the program's entry (or a
// test). Not owned.
void SetDefaultDeviceChangeHub(DeviceChangeHub* hub);
DeviceChangeHub* DefaultDeviceChangeHub();

}  // namespace cport
