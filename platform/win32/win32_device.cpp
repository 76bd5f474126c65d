#include "platform/win32/win32_device.h"

#include <utility>

namespace platform_win32 {

namespace {

cport::OsError LastError() { return static_cast<cport::OsError>(::GetLastError()); }

class Win32StopSignal : public cport::StopSignal {
 public:
  Win32StopSignal() : event_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~Win32StopSignal() override {
    if (event_ != nullptr) ::CloseHandle(event_);
  }
  Win32StopSignal(const Win32StopSignal&) = delete;
  Win32StopSignal& operator=(const Win32StopSignal&) = delete;

  void Set() override { ::SetEvent(event_); }
  HANDLE Event() const { return event_; }

 private:
  HANDLE event_;
};

// The DCB from the component's record, field by field.
DCB ToDcb(const cport::LineSettings& line) {
  DCB dcb{};
  dcb.DCBlength = line.DCBlength;
  dcb.BaudRate = line.BaudRate;
  const uint32_t f = line.Flags;
  dcb.fBinary = (f & cport::kDcbBinary) != 0;
  dcb.fParity = (f & cport::kDcbParity) != 0;
  dcb.fOutxCtsFlow = (f & cport::kDcbOutxCtsFlow) != 0;
  dcb.fOutxDsrFlow = (f & cport::kDcbOutxDsrFlow) != 0;
  dcb.fDtrControl = (f & cport::kDcbDtrControlMask) >> cport::kDcbDtrControlShift;
  dcb.fDsrSensitivity = (f & cport::kDcbDsrSensitivity) != 0;
  dcb.fTXContinueOnXoff = (f & cport::kDcbTxContinueOnXoff) != 0;
  dcb.fOutX = (f & cport::kDcbOutX) != 0;
  dcb.fInX = (f & cport::kDcbInX) != 0;
  dcb.fErrorChar = (f & cport::kDcbErrorChar) != 0;
  dcb.fNull = (f & cport::kDcbNull) != 0;
  dcb.fRtsControl = (f & cport::kDcbRtsControlMask) >> cport::kDcbRtsControlShift;
  dcb.fAbortOnError = (f & cport::kDcbAbortOnError) != 0;
  dcb.XonLim = line.XonLim;
  dcb.XoffLim = line.XoffLim;
  dcb.ByteSize = line.ByteSize;
  dcb.Parity = line.Parity;
  dcb.StopBits = line.StopBits;
  dcb.XonChar = static_cast<char>(line.XonChar);
  dcb.XoffChar = static_cast<char>(line.XoffChar);
  dcb.ErrorChar = static_cast<char>(line.ErrorChar);
  dcb.EofChar = static_cast<char>(line.EofChar);
  dcb.EvtChar = static_cast<char>(line.EvtChar);
  return dcb;
}

// The result of an operation whose event is signalled. Wine has been seen
// to signal the event a moment before the result is there (ERROR_IO_INCOMPLETE):
// the event is reset and the result taken again. A result that comes after
// the reset is not signalled again, so the callers then poll for it.
// Returns false with ERROR_IO_INCOMPLETE when the operation still runs.
bool CompletedResult(CommCalls& calls, HANDLE handle, OVERLAPPED& overlapped, DWORD& transferred,
                     cport::OsError& error) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (calls.GetOverlappedResult(handle, &overlapped, &transferred, FALSE)) {
      error = 0;
      return true;
    }
    error = LastError();
    if (error != ERROR_IO_INCOMPLETE) return true;
    if (attempt == 0) ::ResetEvent(overlapped.hEvent);
  }
  return false;
}

}  // namespace

// How often a wait whose result came late is looked at again.
constexpr DWORD kLateResultPollMs = 10;

CommCalls& CommCalls::System() {
  static CommCalls calls;
  return calls;
}

// One read: its overlapped record and event. It holds the device, so the
// record's handle stays valid for as long as the transfer lives.
class Win32Transfer : public cport::Transfer {
 public:
  explicit Win32Transfer(std::shared_ptr<Win32Device> device)
      : device_(std::move(device)), event_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    std::lock_guard<std::mutex> lock(device_->mutex_);
    device_->transfers_.insert(this);
  }

  // A read the system still holds is ended and waited for first: its record
  // and the caller's buffer must outlive it. A driver that never completes
  // it keeps the record and its event; the rest goes.
  ~Win32Transfer() override {
    bool wait = false;
    {
      std::lock_guard<std::mutex> lock(device_->mutex_);
      if (pending_) {
        if (HANDLE h = device_->OpenHandle()) device_->calls_.CancelIoEx(h, overlapped_.get());
        wait = true;
      }
    }
    const bool completed =
        !wait || ::WaitForSingleObject(event_, Win32Device::kCancelledIoLimitMs) == WAIT_OBJECT_0;
    {
      std::lock_guard<std::mutex> lock(device_->mutex_);
      device_->transfers_.erase(this);
    }
    if (!completed) {
      (void)overlapped_.release();
      return;
    }
    if (event_ != nullptr) ::CloseHandle(event_);
  }
  Win32Transfer(const Win32Transfer&) = delete;
  Win32Transfer& operator=(const Win32Transfer&) = delete;

 private:
  friend class Win32Device;
  std::shared_ptr<Win32Device> device_;
  HANDLE event_;
  std::unique_ptr<OVERLAPPED> overlapped_ = std::make_unique<OVERLAPPED>();
  bool pending_ = false;  // under the device's lock
};

Win32Device::Win32Device(HANDLE handle, std::string port,
                         std::function<void(const std::string&)> onLost, CommCalls& calls)
    : calls_(calls), handle_(handle), port_(std::move(port)), onLost_(std::move(onLost)) {
  // Manual reset, created signalled, as the event thread's record has it.
  wait_->overlapped.hEvent = ::CreateEventA(nullptr, TRUE, TRUE, nullptr);
}

Win32Device::~Win32Device() {
  Close();
  // Close woke a wait still held by the system; its record goes only after,
  // or never, if the driver does not complete it.
  if (waitPending_ &&
      ::WaitForSingleObject(wait_->overlapped.hEvent, kCancelledIoLimitMs) != WAIT_OBJECT_0) {
    (void)wait_.release();
    return;
  }
  if (wait_->overlapped.hEvent != nullptr) ::CloseHandle(wait_->overlapped.hEvent);
}

cport::OsError Win32Device::SetupQueues(int32_t inputSize, int32_t outputSize) {
  std::lock_guard<std::mutex> lock(mutex_);
  HANDLE h = OpenHandle();
  if (h == nullptr) return ERROR_INVALID_HANDLE;
  return ::SetupComm(h, static_cast<DWORD>(inputSize), static_cast<DWORD>(outputSize))
             ? 0
             : LastError();
}

cport::OsError Win32Device::SetLineSettings(const cport::LineSettings& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  HANDLE h = OpenHandle();
  if (h == nullptr) return ERROR_INVALID_HANDLE;
  DCB dcb = ToDcb(line);
  return ::SetCommState(h, &dcb) ? 0 : LastError();
}

cport::OsError Win32Device::SetTimeouts(const cport::TimeoutSettings& timeouts) {
  std::lock_guard<std::mutex> lock(mutex_);
  HANDLE h = OpenHandle();
  if (h == nullptr) return ERROR_INVALID_HANDLE;
  COMMTIMEOUTS t{timeouts.ReadIntervalTimeout, timeouts.ReadTotalTimeoutMultiplier,
                 timeouts.ReadTotalTimeoutConstant, timeouts.WriteTotalTimeoutMultiplier,
                 timeouts.WriteTotalTimeoutConstant};
  return ::SetCommTimeouts(h, &t) ? 0 : LastError();
}

cport::OsError Win32Device::Purge(uint32_t flags) {
  std::lock_guard<std::mutex> lock(mutex_);
  HANDLE h = OpenHandle();
  if (h == nullptr) return ERROR_INVALID_HANDLE;
  if (!::PurgeComm(h, flags)) return LastError();
  if (flags & cport::kPurgeRxAbort) {
    for (Win32Transfer* t : transfers_) {
      if (t->pending_) calls_.CancelIoEx(h, t->overlapped_.get());
    }
  }
  return 0;
}

cport::OsError Win32Device::SetEventMask(uint32_t mask) {
  std::lock_guard<std::mutex> lock(mutex_);
  HANDLE h = OpenHandle();
  if (h == nullptr) return ERROR_INVALID_HANDLE;
  return calls_.SetCommMask(h, mask) ? 0 : LastError();
}

std::unique_ptr<cport::StopSignal> Win32Device::CreateStopSignal() {
  return std::make_unique<Win32StopSignal>();
}

cport::WaitOutcome Win32Device::WaitEvent(cport::StopSignal& stop, uint32_t& mask,
                                          cport::OsError& error) {
  mask = 0;
  error = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  HANDLE h = OpenHandle();
  if (h == nullptr) {
    error = ERROR_INVALID_HANDLE;
    return cport::WaitOutcome::Failed;
  }
  if (waitFailure_ != 0) {
    error = waitFailure_;
    return cport::WaitOutcome::Failed;
  }
  // A driver that completes its waits with no event again and again is
  // given a pause first, so that it never spins the thread.
  if (!waitPending_ && emptyCompletions_ >= 2) {
    lock.unlock();
    if (::WaitForSingleObject(static_cast<Win32StopSignal&>(stop).Event(), kEmptyWaitPauseMs) ==
        WAIT_OBJECT_0) {
      return cport::WaitOutcome::Stopped;
    }
    lock.lock();
    h = OpenHandle();
    if (h == nullptr) {
      error = ERROR_INVALID_HANDLE;
      return cport::WaitOutcome::Failed;
    }
  }
  // A wait left running by a stop or an early completion is waited for
  // again rather than started anew: the system still holds its record.
  if (!waitPending_) {
    wait_->mask = 0;
    ::ResetEvent(wait_->overlapped.hEvent);
    if (!calls_.WaitCommEvent(h, &wait_->mask, &wait_->overlapped)) {
      const cport::OsError e = LastError();
      if (e != ERROR_IO_PENDING) {
        // No wait was started, so the event tells nothing: every later call
        // fails at once instead of finding it signalled again. Only silence
        // from the device means that it is gone.
        cport::OsError silence = 0;
        const bool there = StillThere(h, silence);
        waitFailure_ = e;
        error = e;
        lock.unlock();
        if (!there) ReportLost();
        return cport::WaitOutcome::Failed;
      }
    }
    waitPending_ = true;
  }
  lock.unlock();

  const HANDLE handles[2] = {static_cast<Win32StopSignal&>(stop).Event(), wait_->overlapped.hEvent};
  const DWORD r =
      ::WaitForMultipleObjects(2, handles, FALSE, resultLate_ ? kLateResultPollMs : INFINITE);
  if (r == WAIT_OBJECT_0) return cport::WaitOutcome::Stopped;
  lock.lock();
  if (r != WAIT_OBJECT_0 + 1 && !(r == WAIT_TIMEOUT && resultLate_)) {
    waitFailure_ = r == WAIT_FAILED ? LastError() : ERROR_INVALID_HANDLE;
    error = waitFailure_;
    return cport::WaitOutcome::Failed;
  }
  DWORD ignored = 0;
  cport::OsError e = 0;
  if (!CompletedResult(calls_, handle_, wait_->overlapped, ignored, e)) {
    // Wine's wait can end (its events written, the event signalled) before
    // the call that started it has returned, which then writes "pending"
    // over the result for good: events written mean that the wait has ended.
    if (wait_->mask == 0) {
      error = e;  // still running: the next call waits for it again
      resultLate_ = true;
      return cport::WaitOutcome::Dropped;
    }
    e = 0;
  }
  resultLate_ = false;
  waitPending_ = false;
  if (e == 0 && wait_->mask != 0) {
    emptyCompletions_ = 0;
    mask = wait_->mask;
    return cport::WaitOutcome::Events;
  }
  error = e;
  if (closed_) return cport::WaitOutcome::Failed;
  // A wait ends with an error when the mask changes (under Wine) or the
  // device goes, and with no event when the mask changes (under Windows) or
  // some drivers lose their device. A device that no longer answers fails
  // every later call.
  if (e == 0) ++emptyCompletions_;
  cport::OsError silence = 0;
  if (!StillThere(h, silence)) {
    waitFailure_ = silence;
    error = silence;
    lock.unlock();
    ReportLost();
    return cport::WaitOutcome::Failed;
  }
  return cport::WaitOutcome::Dropped;
}

bool Win32Device::StillThere(HANDLE h, cport::OsError& error) {
  DWORD modem = 0;
  if (calls_.GetCommModemStatus(h, &modem)) return true;
  error = LastError();
  return false;
}

void Win32Device::ReportLost() {
  std::function<void(const std::string&)> notify;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_ || lostReported_) return;
    lostReported_ = true;
    notify = onLost_;
  }
  if (notify) notify(port_);
}

cport::OsError Win32Device::ClearError(uint32_t& errors, uint32_t& inQueue) {
  errors = 0;
  inQueue = 0;
  std::lock_guard<std::mutex> lock(mutex_);
  HANDLE h = OpenHandle();
  if (h == nullptr) return ERROR_INVALID_HANDLE;
  DWORD e = 0;
  COMSTAT stat{};
  if (!::ClearCommError(h, &e, &stat)) return LastError();
  errors = e;
  inQueue = stat.cbInQue;
  return 0;
}

cport::OsError Win32Device::GetModemStatus(uint32_t& status) {
  status = 0;
  std::lock_guard<std::mutex> lock(mutex_);
  HANDLE h = OpenHandle();
  if (h == nullptr) return ERROR_INVALID_HANDLE;
  DWORD s = 0;
  if (!calls_.GetCommModemStatus(h, &s)) return LastError();
  status = s;
  return 0;
}

std::unique_ptr<cport::Transfer> Win32Device::CreateTransfer() {
  return std::make_unique<Win32Transfer>(shared_from_this());
}

cport::OsError Win32Device::StartRead(cport::Transfer& transfer, void* buffer, uint32_t count,
                                      uint32_t& immediate) {
  immediate = 0;
  auto& t = static_cast<Win32Transfer&>(transfer);
  std::lock_guard<std::mutex> lock(mutex_);
  HANDLE h = OpenHandle();
  if (h == nullptr) return ERROR_INVALID_HANDLE;
  if (t.pending_) return ERROR_BUSY;  // one read at a time per record
  *t.overlapped_ = OVERLAPPED{};
  t.overlapped_->hEvent = t.event_;
  ::ResetEvent(t.event_);
  DWORD n = 0;
  if (calls_.ReadFile(h, buffer, count, &n, t.overlapped_.get())) {
    immediate = n;
  } else if (const cport::OsError e = LastError(); e != ERROR_IO_PENDING) {
    return e;
  }
  // Done at once or not: the completion is taken from the record.
  t.pending_ = true;
  return 0;
}

cport::OsError Win32Device::WaitTransfer(cport::Transfer& transfer, uint32_t& transferred) {
  transferred = 0;
  auto& t = static_cast<Win32Transfer&>(transfer);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!t.pending_) return closed_ ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER;
  }
  DWORD n = 0;
  cport::OsError e = 0;
  DWORD waitMs = INFINITE;
  for (;;) {
    ::WaitForSingleObject(t.event_, waitMs);
    std::lock_guard<std::mutex> lock(mutex_);
    if (CompletedResult(calls_, handle_, *t.overlapped_, n, e)) {
      t.pending_ = false;
      break;
    }
    // The event came before the result and was reset: the result may come
    // without another signal.
    waitMs = kLateResultPollMs;
  }
  transferred = n;
  return e;
}

void Win32Device::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return;
  closed_ = true;
  // Each of these ends a pending wait or read on Windows; under Wine the
  // close ends both, the mask the wait and the cancel the read.
  calls_.SetCommMask(handle_, 0);
  calls_.CancelIoEx(handle_, nullptr);
  calls_.CloseHandle(handle_);
}

}  // namespace platform_win32
