// The narrow interface between the serial port component and a serial driver.
//
// One Device object per open port. Every operation returns 0 on success or
// the operating system's error code (errno on Linux, GetLastError on
// Windows), which the component passes on as the "win error code" of the
// EComPort it raises. The records are the component's own, filled with the
// values of the Windows serial interface (DCB, COMMTIMEOUTS and the EV_, CE_,
// MS_ and PURGE_ flags, named here kEv..., kCe..., kMs..., kPurge... so that
// they never meet the macros of <windows.h>), so the Windows backend hands
// them on unchanged and every other backend maps them; what a backend cannot do it refuses (EINVAL
// on Linux) rather than doing something else.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cport/hand_over_gate.h"
#include "cport/os_error.h"

namespace cport {

// Line settings (the DCB record, as far as the component fills it).
struct LineSettings {
  uint32_t DCBlength = 28;
  uint32_t BaudRate = 0;
  uint32_t Flags = 0;  // the DCB bit fields, see the masks below
  uint16_t XonLim = 0;
  uint16_t XoffLim = 0;
  uint8_t ByteSize = 0;
  uint8_t Parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
  uint8_t StopBits = 0;  // 0 one, 1 one and a half, 2 two
  uint8_t XonChar = 0;
  uint8_t XoffChar = 0;
  uint8_t ErrorChar = 0;
  uint8_t EofChar = 0;
  uint8_t EvtChar = 0;

  bool operator==(const LineSettings&) const = default;
};

// DCB flag masks and field values.
inline constexpr uint32_t kDcbBinary = 0x0001;
inline constexpr uint32_t kDcbParity = 0x0002;
inline constexpr uint32_t kDcbOutxCtsFlow = 0x0004;
inline constexpr uint32_t kDcbOutxDsrFlow = 0x0008;
inline constexpr uint32_t kDcbDtrControlMask = 0x0030;  // value << 4
inline constexpr uint32_t kDcbDsrSensitivity = 0x0040;
inline constexpr uint32_t kDcbTxContinueOnXoff = 0x0080;
inline constexpr uint32_t kDcbOutX = 0x0100;
inline constexpr uint32_t kDcbInX = 0x0200;
inline constexpr uint32_t kDcbErrorChar = 0x0400;
inline constexpr uint32_t kDcbNull = 0x0800;
inline constexpr uint32_t kDcbRtsControlMask = 0x3000;  // value << 12
inline constexpr uint32_t kDcbAbortOnError = 0x4000;
inline constexpr int kDcbDtrControlShift = 4;
inline constexpr int kDcbRtsControlShift = 12;
inline constexpr uint32_t kDtrControlDisable = 0, kDtrControlEnable = 1, kDtrControlHandshake = 2;
inline constexpr uint32_t kRtsControlDisable = 0, kRtsControlEnable = 1, kRtsControlHandshake = 2,
                          kRtsControlToggle = 3;

// Timeouts (the COMMTIMEOUTS record): each the 32-bit pattern of its setting.
struct TimeoutSettings {
  uint32_t ReadIntervalTimeout = 0;
  uint32_t ReadTotalTimeoutMultiplier = 0;
  uint32_t ReadTotalTimeoutConstant = 0;
  uint32_t WriteTotalTimeoutMultiplier = 0;
  uint32_t WriteTotalTimeoutConstant = 0;

  bool operator==(const TimeoutSettings&) const = default;
};

// Event mask flags (SetCommMask / WaitCommEvent).
inline constexpr uint32_t kEvRxChar = 0x0001;
inline constexpr uint32_t kEvRxFlag = 0x0002;
inline constexpr uint32_t kEvTxEmpty = 0x0004;
inline constexpr uint32_t kEvCts = 0x0008;
inline constexpr uint32_t kEvDsr = 0x0010;
inline constexpr uint32_t kEvRlsd = 0x0020;
inline constexpr uint32_t kEvBreak = 0x0040;
inline constexpr uint32_t kEvErr = 0x0080;
inline constexpr uint32_t kEvRing = 0x0100;
inline constexpr uint32_t kEvPerr = 0x0200;
inline constexpr uint32_t kEvRx80Full = 0x0400;
inline constexpr uint32_t kEvEvent1 = 0x0800;
inline constexpr uint32_t kEvEvent2 = 0x1000;

// Line error flags (ClearCommError).
inline constexpr uint32_t kCeRxOver = 0x0001;
inline constexpr uint32_t kCeOverrun = 0x0002;
inline constexpr uint32_t kCeRxParity = 0x0004;
inline constexpr uint32_t kCeFrame = 0x0008;
inline constexpr uint32_t kCeBreak = 0x0010;
inline constexpr uint32_t kCeTxFull = 0x0100;
inline constexpr uint32_t kCeIoe = 0x0400;
inline constexpr uint32_t kCeMode = 0x8000;

// Modem status bits (GetCommModemStatus).
inline constexpr uint32_t kMsCtsOn = 0x0010;
inline constexpr uint32_t kMsDsrOn = 0x0020;
inline constexpr uint32_t kMsRingOn = 0x0040;
inline constexpr uint32_t kMsRlsdOn = 0x0080;

// Purge flags (PurgeComm).
inline constexpr uint32_t kPurgeTxAbort = 0x0001;
inline constexpr uint32_t kPurgeRxAbort = 0x0002;
inline constexpr uint32_t kPurgeTxClear = 0x0004;
inline constexpr uint32_t kPurgeRxClear = 0x0008;

// What one wait for events produced.
enum class WaitOutcome {
  Events,   // a wait completed; the mask holds the events
  Dropped,  // a wait completed but its result could not be obtained: no batch, wait again
  Stopped,  // the stop signal is set (it wins over a completed wait)
  Failed,   // no wait can be made any more (handle closed, device gone): end the loop
  Gated,    // WaitEventAhead only: nothing reported; wait again once the gate has passed
};

// The event thread's stop signal: set once, never reset. Created by the
// device so that a backend can make it part of its wait (an eventfd in the
// epoll set, an event in WaitForMultipleObjects).
class StopSignal {
 public:
  virtual ~StopSignal() = default;
  virtual void Set() = 0;  // any thread; wakes a WaitEvent blocked on it at once
};

// One read transfer (the overlapped record of a read). Created by the device,
// owned by the transfer record of the component.
class Transfer {
 public:
  virtual ~Transfer() = default;
};

class Device {
 public:
  virtual ~Device() = default;

  // SetupComm: the driver's queue sizes in bytes.
  virtual OsError SetupQueues(int32_t inputSize, int32_t outputSize) = 0;
  // SetCommState.
  virtual OsError SetLineSettings(const LineSettings& line) = 0;
  // SetCommTimeouts. Governs how long a read waits.
  virtual OsError SetTimeouts(const TimeoutSettings& timeouts) = 0;
  // PurgeComm. The abort flags make pending reads complete with a failure;
  // the clear flags discard the queues.
  virtual OsError Purge(uint32_t flags) = 0;
  // SetCommMask. A wait in progress completes when the mask changes.
  virtual OsError SetEventMask(uint32_t mask) = 0;

  virtual std::unique_ptr<StopSignal> CreateStopSignal() = 0;
  // WaitCommEvent + the wait on (stop, completion) + GetOverlappedResult, as
  // one blocking call on the event thread. Never returns Events without a
  // completed wait; never spins: after Failed every later call fails at once.
  // `error` receives the code behind Dropped or Failed.
  virtual WaitOutcome WaitEvent(StopSignal& stop, uint32_t& mask, OsError& error) = 0;
  // The event thread's next wait, made while the hand-over of the batch
  // before is still with the UI thread: the thread sleeps through the end of
  // the hand-over (which then wakes nobody) until the device has something
  // to say. Nothing counts as this wait's until `gate` has passed: a mask
  // change before that does not end it, and events from before are reported
  // by it as by a WaitEvent made once the gate passed. Returns what WaitEvent
  // would, once the gate has passed; before that, Stopped, Failed, or Gated
  // (something is to be reported, or the device prefers the plain wait).
  // Never blocks on the gate itself, so a UI thread closing the device
  // inside the hand-over is never kept waiting. After it reported events the
  // device may leave the line unread until the next wait, which the caller
  // makes at once (the hand-over it starts does not block it). This default
  // returns Gated.
  virtual WaitOutcome WaitEventAhead(StopSignal& stop, uint32_t& mask, OsError& error,
                                     const HandOverGate& gate) {
    (void)stop;
    (void)gate;
    mask = 0;
    error = 0;
    return WaitOutcome::Gated;
  }

  // ClearCommError: the pending line errors (reset by the call) and the
  // number of bytes in the input queue.
  virtual OsError ClearError(uint32_t& errors, uint32_t& inQueue) = 0;
  // GetCommModemStatus: MS_* bits. A device without modem lines reports 0.
  virtual OsError GetModemStatus(uint32_t& status) = 0;

  // The read of the component's transfer record: ReadFile starts it (0 when
  // done at once or left pending), WaitTransfer waits for its completion as
  // the timeouts say and gives the bytes placed into `buffer`.
  virtual std::unique_ptr<Transfer> CreateTransfer() = 0;
  virtual OsError StartRead(Transfer& transfer, void* buffer, uint32_t count,
                            uint32_t& immediate) = 0;
  virtual OsError WaitTransfer(Transfer& transfer, uint32_t& transferred) = 0;
  // A read that the timeouts let complete at once, from what is queued,
  // without a transfer: `done` tells whether it did (with `got` bytes in
  // `buffer`); if not, nothing was read and the read goes through a
  // transfer. Fails as StartRead would. This default never completes one.
  virtual OsError ReadQueued(void* buffer, uint32_t count, uint32_t& got, bool& done) {
    (void)buffer;
    (void)count;
    got = 0;
    done = false;
    return 0;
  }

  // CloseHandle. May run on the UI thread while the event thread is blocked
  // in WaitEvent or a read is pending: both wake and fail. The object lives
  // on (shared ownership) until the last user lets go; every later call
  // fails with the backend's invalid-handle code.
  virtual void Close() = 0;
};

// Opens devices by port name. One per platform, chosen by the program's entry.
class DeviceDriver {
 public:
  virtual ~DeviceDriver() = default;
  // CreateFile on the port: exclusive, for reading and writing.
  virtual OsError Open(const std::string& port, std::shared_ptr<Device>& device) = 0;
  // The code a call on a closed handle fails with (EBADF, ERROR_INVALID_HANDLE).
  virtual OsError InvalidHandleError() const = 0;
};

// The driver a component uses when none is given; set by the program's entry
// (or a test). Not owned.
void SetDefaultDeviceDriver(DeviceDriver* driver);
DeviceDriver* DefaultDeviceDriver();

}  // namespace cport
