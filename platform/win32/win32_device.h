// The Windows serial device: one open COM port, overlapped.
//
// Every call that starts something on the handle (WaitCommEvent, ReadFile,
// the settings, the queue count) is made under one lock, and Close takes the
// same lock, so no call ever meets a handle that is being closed or one
// reused by the system for something else. The blocking waits run outside
// it, on events of the device's own.
//
// The overlapped records are never freed while the system may still write
// into them: a pending wait or read is waited for (after it was woken) before
// its record goes, and the device lives on while a transfer holds it. That
// wait is bounded: a driver that never completes a cancelled request (some
// USB adapters, once unplugged) would freeze the window at Stop; its record
// is then left to the system, and everything else is released.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "cport/device.h"
#include "platform/win32/comm_calls.h"
#include "platform/win32/windows_api.h"

namespace platform_win32 {

class Win32Transfer;

class Win32Device : public cport::Device, public std::enable_shared_from_this<Win32Device> {
 public:
  // Takes over `handle`, opened for overlapped transfers. `onLost` is called
  // once, on the thread that noticed it, when the device goes away under an
  // open handle (an adapter unplugged): not after Close.
  // The calls go through `calls` (the system's unless a test stands in).
  Win32Device(HANDLE handle, std::string port, std::function<void(const std::string&)> onLost,
              CommCalls& calls = CommCalls::System());
  ~Win32Device() override;
  Win32Device(const Win32Device&) = delete;
  Win32Device& operator=(const Win32Device&) = delete;

  cport::OsError SetupQueues(int32_t inputSize, int32_t outputSize) override;
  cport::OsError SetLineSettings(const cport::LineSettings& line) override;
  cport::OsError SetTimeouts(const cport::TimeoutSettings& timeouts) override;
  // PurgeComm. Windows ends pending reads on the abort flags; Wine does not,
  // so a pending read of ours is cancelled as well.
  cport::OsError Purge(uint32_t flags) override;
  cport::OsError SetEventMask(uint32_t mask) override;

  std::unique_ptr<cport::StopSignal> CreateStopSignal() override;
  // WaitCommEvent, WaitForMultipleObjects on (stop, completion), then
  // GetOverlappedResult. A wait that fails at once, or that completes with
  // an error while the device no longer answers, fails this and every later
  // call at once: the event thread then ends instead of spinning. Only a
  // device that no longer answers is reported lost: a driver that rejects
  // the wait (or the mask before it) fails it as the failure it is. A wait
  // that completes with no event (what a changed mask does, and some drivers
  // after a surprise removal) is no batch; once that repeats, each further
  // wait first pauses on the stop signal, so such a driver never spins the
  // thread.
  cport::WaitOutcome WaitEvent(cport::StopSignal& stop, uint32_t& mask,
                               cport::OsError& error) override;

  cport::OsError ClearError(uint32_t& errors, uint32_t& inQueue) override;
  cport::OsError GetModemStatus(uint32_t& status) override;

  std::unique_ptr<cport::Transfer> CreateTransfer() override;
  cport::OsError StartRead(cport::Transfer& transfer, void* buffer, uint32_t count,
                           uint32_t& immediate) override;
  cport::OsError WaitTransfer(cport::Transfer& transfer, uint32_t& transferred) override;

  // Clears the mask (which ends a pending wait), cancels pending reads and
  // closes the handle; Windows and Wine complete both with an error.
  void Close() override;

  // How long a destructor waits for a cancelled request to complete.
  static constexpr DWORD kCancelledIoLimitMs = 2000;
  // The pause before a wait after repeated completions with no event.
  static constexpr DWORD kEmptyWaitPauseMs = 20;

 private:
  friend class Win32Transfer;

  // What the system writes into while a wait is pending.
  struct WaitRecord {
    OVERLAPPED overlapped{};
    DWORD mask = 0;
  };

  // Under mutex_: the handle while open, else null.
  HANDLE OpenHandle() const { return closed_ ? nullptr : handle_; }
  // Under mutex_, after a failure: whether the device still answers; the
  // code of its silence in `error` when it does not.
  bool StillThere(HANDLE h, cport::OsError& error);
  void ReportLost();

  mutable std::mutex mutex_;
  CommCalls& calls_;
  HANDLE handle_;
  bool closed_ = false;
  const std::string port_;
  std::function<void(const std::string&)> onLost_;
  bool lostReported_ = false;

  // The event wait: its record and whether the system holds it.
  std::unique_ptr<WaitRecord> wait_ = std::make_unique<WaitRecord>();
  bool waitPending_ = false;
  cport::OsError waitFailure_ = 0;  // once set, every wait fails at once
  int emptyCompletions_ = 0;        // in a row
  // The wait's event came before its result (Wine), and was reset: the
  // result may now come without a new signal, so it is polled for.
  bool resultLate_ = false;

  std::set<Win32Transfer*> transfers_;  // the live ones, for Purge
};

}  // namespace platform_win32
