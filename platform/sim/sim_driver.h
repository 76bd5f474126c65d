// An in-memory serial driver for tests.
//
// Named ports that exist, are busy or are missing; bytes, modem-line states,
// line errors and raw events injected into an open port; scripted failures of
// any operation with any error code; unplugging; and a log of every call the
// component makes, with its arguments, in the order made. Reads follow the
// read timeouts on a virtual clock of the device's own. The event thread's
// waits are counted rather than logged, since their number depends on timing.
//
// Error codes are those of Linux: 2 no such port, 16 busy, 9 closed handle,
// 5 unplugged, 125 a read aborted by a purge.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "cport/device.h"

namespace cport::sim {

inline constexpr OsError kNoSuchPort = 2;
inline constexpr OsError kPortBusy = 16;
inline constexpr OsError kBadHandle = 9;
inline constexpr OsError kUnplugged = 5;
inline constexpr OsError kAborted = 125;

struct DeviceCore;

// The log form of a line record, as SetLineSettings records it.
std::string FormatLineSettings(const LineSettings& line);
std::string FormatTimeouts(const TimeoutSettings& timeouts);

// The failures still to come and the call log, shared by a driver and the
// devices it opened (which may outlive it).
class SimScript {
 public:
  // The next `times` calls of `operation` fail with `code`. Operations are
  // named as in the log: Open, SetupQueues, SetLineSettings, SetTimeouts,
  // Purge, SetEventMask, ClearError, GetModemStatus, StartRead, WaitTransfer;
  // and WaitEvent, whose failure is a completed wait whose result cannot be
  // obtained (WaitOutcome::Dropped).
  void FailNext(const std::string& operation, OsError code, int times = 1);
  // Every later call of `operation` fails with `code` (0 ends it).
  void FailAlways(const std::string& operation, OsError code);

  void Record(std::string entry);
  // 0, or the code the call is scripted to fail with (consumes one failure).
  OsError TakeFailure(const std::string& operation);
  std::vector<std::string> Log() const;
  void ClearLog();

 private:
  struct Failure {
    OsError code = 0;
    int remaining = 0;  // -1: always
  };
  mutable std::mutex mutex_;
  std::map<std::string, std::deque<Failure>> failures_;
  std::vector<std::string> log_;
};

// One open port. The test's side of it: what the far end and the line do.
class SimDevice : public Device {
 public:
  SimDevice(std::string port, std::shared_ptr<SimScript> script);
  ~SimDevice() override;

  const std::string& PortName() const { return port_; }

  // --- the test's side ---------------------------------------------------
  // Bytes arriving: queued, kEvRxChar (and kEvRxFlag for the event character,
  // kEvRx80Full when the queue reaches 80 % of the input size) raised as far
  // as the mask has them; pending reads take them as the timeouts say.
  void Inject(std::string_view bytes);
  // New MS_* state; a changed line raises kEvCts, kEvDsr, kEvRlsd, kEvRing.
  void SetModemStatus(uint32_t status);
  // CE_* flags become pending (until the next ClearError); raises kEvErr for
  // framing, overrun and parity errors and kEvBreak for a break.
  void AddLineErrors(uint32_t flags);
  // Makes the pending or next wait complete with exactly `mask`, masked or not.
  void RaiseEvents(uint32_t mask);
  // Bytes arriving `delay` after the present virtual time, as Inject would
  // bring them then.
  void InjectAfter(std::chrono::milliseconds delay, std::string bytes);
  // The virtual time since the device was opened. It stands still until a
  // read waits with a timeout or a scheduled arrival ahead: the read then
  // moves it on to the nearer of the two, so a read's timeouts play out at
  // once and to the millisecond. Bytes scheduled later than the end of every
  // read arrive only once a read waits for them.
  std::chrono::milliseconds Now() const;
  // The device goes away: waits fail and end, every call fails with 5, the
  // queued bytes are lost.
  void Unplug();

  size_t QueuedBytes() const;
  uint32_t EventMask() const;
  bool Closed() const;
  int WaitEventCalls() const;   // every call, also those that fail at once
  int WaitsInProgress() const;  // threads blocked in WaitEvent now
  int PendingReads() const;
  int LiveTransfers() const;  // transfer objects not yet released
  LineSettings LastLineSettings() const;
  TimeoutSettings LastTimeouts() const;

  // --- Device -------------------------------------------------------------
  OsError SetupQueues(int32_t inputSize, int32_t outputSize) override;
  OsError SetLineSettings(const LineSettings& line) override;
  OsError SetTimeouts(const TimeoutSettings& timeouts) override;
  OsError Purge(uint32_t flags) override;
  OsError SetEventMask(uint32_t mask) override;
  std::unique_ptr<StopSignal> CreateStopSignal() override;
  WaitOutcome WaitEvent(StopSignal& stop, uint32_t& mask, OsError& error) override;
  OsError ClearError(uint32_t& errors, uint32_t& inQueue) override;
  OsError GetModemStatus(uint32_t& status) override;
  std::unique_ptr<Transfer> CreateTransfer() override;
  OsError StartRead(Transfer& transfer, void* buffer, uint32_t count, uint32_t& immediate) override;
  OsError WaitTransfer(Transfer& transfer, uint32_t& transferred) override;
  void Close() override;

 private:
  // 0 when the device can be used; else the code every call fails with.
  // Logs the call; the code it is scripted to fail with, or 0.
  OsError Begin(const std::string& operation, std::string entry);

  const std::string port_;
  const std::shared_ptr<SimScript> script_;
  const std::shared_ptr<DeviceCore> core_;
};

class SimDriver : public DeviceDriver {
 public:
  SimDriver();

  // Ports: present and free, present but held by another program, or absent.
  void AddPort(const std::string& name);
  void SetBusy(const std::string& name, bool busy);
  void RemovePort(const std::string& name);

  void FailNext(const std::string& operation, OsError code, int times = 1) {
    script_->FailNext(operation, code, times);
  }
  void FailAlways(const std::string& operation, OsError code) {
    script_->FailAlways(operation, code);
  }
  std::vector<std::string> Log() const { return script_->Log(); }
  void ClearLog() { script_->ClearLog(); }

  // The device last opened on `name` (open, closed or unplugged since); null if none.
  std::shared_ptr<SimDevice> DeviceOf(const std::string& name) const;
  // The same, and it must be open: the test's side of an open port.
  SimDevice& Opened(const std::string& name) const;
  // Unplugs the open device and removes the port.
  void Unplug(const std::string& name);

  // --- DeviceDriver -------------------------------------------------------
  OsError Open(const std::string& port, std::shared_ptr<Device>& device) override;
  OsError InvalidHandleError() const override { return kBadHandle; }

 private:
  struct PortState {
    bool present = true;
    bool busy = false;
    std::weak_ptr<SimDevice> device;
    std::shared_ptr<SimDevice> last;
  };
  std::shared_ptr<SimScript> script_;
  mutable std::mutex mutex_;
  std::map<std::string, PortState> ports_;
};

}  // namespace cport::sim
