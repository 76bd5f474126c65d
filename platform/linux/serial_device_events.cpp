// The device's events: the event mask, the event thread's wait and the two
// status queries that read the same counters and lines.
#include "platform/linux/serial_device_events.h"

#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "cport/wait_end.h"
#include "platform/linux/event_fd.h"
#include "platform/linux/plain_calls.h"
#include "platform/linux/posix_modem_watcher.h"
#include "platform/linux/serial_device.h"
#include "platform/linux/thread_wait_set.h"

namespace platform_linux {

namespace {

uint64_t NextStopSignalId() {
  static std::atomic<uint64_t> next{1};
  return next++;
}

}  // namespace

EventFdStopSignal::EventFdStopSignal(int fd, int error)
    : fd_(fd), error_(error), id_(NextStopSignalId()) {}

EventFdStopSignal::~EventFdStopSignal() {
  if (fd_ >= 0) close(fd_);
}

void EventFdStopSignal::Set() {
  set_.store(true);
  if (fd_ >= 0) RaiseEventFd(fd_);  // never cleared: stays readable, as a set event stays set
}

// What one epoll_wait reported.
struct SerialDevice::Wake {
  bool data = false;         // dataFd_: bytes or the line's end to report
  bool tty = false;          // the tty has new bytes
  bool ttyHungUp = false;    // ... or reported a hang-up or an error
  bool lines = false;        // a modem line changed
  bool maskChanged = false;  // SetEventMask during the wait
  bool closing = false;      // Close began
  bool queued = false;       // bytes queued before may be news: take the report
};

cport::OsError SerialDevice::SetEventMask(uint32_t mask) {
  CallInProgress call(*this);
  if (!call) return EBADF;
  {
    std::lock_guard lock(mutex_);
    eventMask_.store(mask, std::memory_order_relaxed);
    // Changes before now are not this mask's business.
    if (hasCounters_) ReadLineCounters(fd_, eventBase_);
    if (hasModemLines_) ioctl(fd_, TIOCMGET, &modemBase_);
    // A wait in progress completes (with no events) when the mask changes;
    // a wait ahead is in progress once its hand-over has passed.
    if (waiting_ || (ahead_ != nullptr && ahead_->Passed())) {
      RaiseEventFd(maskFd_);
      maskRaised_ = true;
    }
  }
  const unsigned lines = hasModemLines_ ? WatchedModemLines(mask) : 0;
  std::lock_guard lock(watcherMutex_);
  if (lines != watchedLines_) {
    watcher_.reset();
    if (lines != 0) watcher_ = std::make_unique<ModemLineWatcher>(fd_, modemFd_, lines);
    watchedLines_ = lines;
  }
  return 0;
}

std::unique_ptr<cport::StopSignal> SerialDevice::CreateStopSignal() {
  const int fd = CreateEventFd();
  return std::make_unique<EventFdStopSignal>(fd, fd < 0 ? errno : 0);
}

cport::WaitOutcome SerialDevice::WaitEvent(cport::StopSignal& stopSignal, uint32_t& mask,
                                           cport::OsError& error) {
  return WaitAndTell(stopSignal, mask, error, nullptr);
}

cport::WaitOutcome SerialDevice::WaitEventAhead(cport::StopSignal& stopSignal, uint32_t& mask,
                                                cport::OsError& error,
                                                const cport::HandOverGate& gate) {
  return WaitAndTell(stopSignal, mask, error, &gate);
}

cport::WaitOutcome SerialDevice::WaitAndTell(cport::StopSignal& stopSignal, uint32_t& mask,
                                             cport::OsError& error,
                                             const cport::HandOverGate* gate) {
  bool hungUpNow = false;
  const cport::WaitOutcome outcome =
      Wait(static_cast<EventFdStopSignal&>(stopSignal), mask, error, hungUpNow, gate);
  // The listener runs once the call is out of the device, so that it may
  // even close it.
  if (hungUpNow) hangup_->Notify(port_);
  return outcome;
}

cport::WaitOutcome SerialDevice::Wait(EventFdStopSignal& stop, uint32_t& mask,
                                      cport::OsError& error, bool& hungUpNow,
                                      const cport::HandOverGate* gate) {
  mask = 0;
  error = 0;
  CallInProgress call(*this);
  if (!call) {
    error = EBADF;
    return cport::WaitOutcome::Failed;
  }
  // The epoll set is the thread's wait set until its next wait, for what the
  // handlers of this one do (the recorder's file name check).
  ThreadWaitSet::BeginWait(epollFd_, kWakeWaitSet, this, stop.id());
  const bool ahead = gate != nullptr;
  // A wait ahead may queue bytes before its gate and report them after it.
  if (ahead) reportedAll_ = false;
  if (ahead && gate->Passed()) gate = nullptr;  // a plain wait from the start
  if (const std::optional<cport::WaitOutcome> refused = EnterWait(stop, error, gate))
    return *refused;
  if (gate != nullptr) {
    if (const std::optional<cport::WaitOutcome> early = SleepThroughHandOver(stop, *gate, error)) {
      LeaveWait(true);
      return *early;
    }
  }
  const cport::WaitOutcome outcome = WaitForEvents(stop, mask, error, hungUpNow);
  ThreadWaitSet::EndWait(outcome == cport::WaitOutcome::Events);
  LeaveWait(!ahead || outcome != cport::WaitOutcome::Events);
  return outcome;
}

// Refuses a wait that cannot be made (an outcome) or marks the wait as in
// progress (none); with a gate that has not passed, as a wait ahead.
std::optional<cport::WaitOutcome> SerialDevice::EnterWait(EventFdStopSignal& stop,
                                                          cport::OsError& error,
                                                          const cport::HandOverGate* gate) {
  std::lock_guard lock(mutex_);
  if (hungUp_) {
    error = EIO;
    return cport::WaitOutcome::Failed;
  }
  if (waitFailure_ != 0) {
    error = waitFailure_;
    return cport::WaitOutcome::Failed;
  }
  if (stop.IsSet()) return cport::WaitOutcome::Stopped;
  if (stop.fd() < 0) {
    error = stop.error();
    return cport::WaitOutcome::Failed;
  }
  // The same signal as last time, nearly always: no call.
  if (const cport::OsError e = stop.id() == stopId_ ? 0 : JoinStopSignal(stop); e != 0) {
    error = e;
    return cport::WaitOutcome::Failed;
  }
  // A change before this wait belongs to no wait.
  if (maskRaised_) {
    ClearEventFd(maskFd_);
    maskRaised_ = false;
  }
  waiting_ = gate == nullptr;
  ahead_ = gate;
  // From here on this thread reads the tty.
  TakeTtyBackLocked();
  return std::nullopt;
}

// The part of a wait ahead before its gate has passed: the tty is read into
// the queue as it comes, and nothing is reported. None once the gate has
// passed (the wait goes on as a plain one, which reports what came); an
// outcome when the thread must not sleep on: Gated when something waits to
// be reported (the UI thread, done with the hand-over, would wake nobody),
// Stopped or Failed as a plain wait would end.
std::optional<cport::WaitOutcome> SerialDevice::SleepThroughHandOver(
    EventFdStopSignal& stop, const cport::HandOverGate& gate, cport::OsError& error) {
  bool pending = carriedLines_;
  // The tty may hold bytes that no edge will announce (see WaitForEvents).
  Wake wake;
  wake.tty = !ttyDry_;
  for (;;) {
    const cport::WaitEnd end = cport::HowWaitEnds(stop.IsSet(), wake.closing, false);
    if (end == cport::WaitEnd::Stopped || end == cport::WaitEnd::Closed) {
      if (wake.tty) ttyDry_ = false;  // its edge is taken, its bytes are not
      if (end == cport::WaitEnd::Stopped) return cport::WaitOutcome::Stopped;
      error = EBADF;
      return cport::WaitOutcome::Failed;
    }
    if (wake.tty) {
      bool fresh = false;
      switch (DrainForEvents(wake.ttyHungUp, fresh)) {
        case Drained::Dry:
          break;
        case Drained::Ended:
          queue_.MarkEnded();
          pending = true;
          break;
        case Drained::Shut:
          error = EBADF;
          return cport::WaitOutcome::Failed;
        case Drained::Enough:
        case Drained::NotNow:
          // The reader thread goes on with the tty (armed as the wait is
          // left); the bytes are reported after the gate.
          pending = true;
          break;
        case Drained::Busy: {
          // The reader thread is in a drain of its own (one it began before
          // this wait, often with nothing to read): what it finds comes as
          // its report, and it drains once more in case bytes came as it
          // ended. Nothing waits to be told yet.
          std::lock_guard lock(mutex_);
          ++readerRequests_;
          break;
        }
      }
      if (fresh) pending = true;
    }
    // The reader's bytes, the line's end (dataFd_ stays raised for the
    // plain wait), a line change (carried to it).
    if (wake.data) pending = true;
    if (wake.lines) {
      carriedLines_ = true;
      pending = true;
    }
    if (gate.Passed()) {
      std::lock_guard lock(mutex_);
      ahead_ = nullptr;
      waiting_ = true;
      return std::nullopt;
    }
    if (pending) return cport::WaitOutcome::Gated;
    wake = Wake{};
    if (const cport::OsError e = AwaitWake(wake); e != 0) {
      error = e;
      return cport::WaitOutcome::Failed;
    }
  }
}

// A new stop signal's descriptor joins the epoll set (the old one, if still
// open, leaves; a closed one has left by itself). Under the mutex.
cport::OsError SerialDevice::JoinStopSignal(EventFdStopSignal& stop) {
  if (stop.id() == stopId_) return 0;
  if (stopFd_ >= 0) epoll_ctl(epollFd_, EPOLL_CTL_DEL, stopFd_, nullptr);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u32 = kWakeStop;
  if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, stop.fd(), &ev) != 0 &&
      (errno != EEXIST || epoll_ctl(epollFd_, EPOLL_CTL_MOD, stop.fd(), &ev) != 0))
    return errno;
  stopId_ = stop.id();
  stopFd_ = stop.fd();
  prctl(PR_SET_NAME, "port events");  // a new event thread: named for top and the benchmarks
  return 0;
}

// The event thread's own watch on the tty, on or off. An exclusive watch
// cannot be modified, and the kernel tries exclusive watches in the order
// they were added: turned on again, both are added anew, the reader's last.
void SerialDevice::WatchTtyForEventsLocked(bool on) {
  if (!on) {
    epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd_, nullptr);
    return;
  }
  epoll_ctl(readerEpollFd_, EPOLL_CTL_DEL, fd_, nullptr);
  AddTtyWatches();
}

cport::OsError SerialDevice::AddTtyWatches() {
  // The event thread's is edge-triggered: one wake-up per arrival, and bytes
  // the application leaves in the queue never report again by themselves.
  // An exclusive watch whose thread sleeps in its epoll_wait ends the
  // kernel's wake-up there; the reader's is tried only when it does not.
  epoll_event events{};
  events.events = EPOLLIN | EPOLLET | EPOLLEXCLUSIVE;
  events.data.u32 = kWakeTty;
  if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd_, &events) != 0 && errno != EEXIST) return errno;
  // Level-triggered: bytes already waiting wake the reader at once.
  epoll_event reader{};
  reader.events = EPOLLIN | EPOLLEXCLUSIVE;
  reader.data.u32 = kWakeTty;
  if (epoll_ctl(readerEpollFd_, EPOLL_CTL_ADD, fd_, &reader) != 0) return errno;
  return 0;
}

// The event thread's drain, which notes whether it left the tty empty.
SerialDevice::Drained SerialDevice::DrainForEvents(bool hangUpSeen, bool& fresh,
                                                   std::optional<InputQueue::Report>* report) {
  const Drained drained = Drain(false, hangUpSeen, fresh, report);
  ttyDry_ = drained == Drained::Dry;
  return drained;
}

void SerialDevice::LeaveWait(bool armReader) {
  // The usual end of a plain wait: no gate to let go of (its holder may be
  // looking at it under the mutex) and no bytes left in the tty. Set under
  // the mutex or not, the flag's change comes between two looks of another
  // thread, and neither look depends on this thread's other state.
  const bool leftBytes = armReader && !ttyDry_;
  if (ahead_ == nullptr && !leftBytes) {
    waiting_.store(false);
    return;
  }
  std::lock_guard lock(mutex_);
  waiting_ = false;
  ahead_ = nullptr;
  // Bytes that come while the events are delivered wake the reader thread
  // by themselves; bytes this thread left in the tty need a word.
  if (armReader && !closed_ && !ttyDry_) HandTtyToReaderLocked();
}

cport::WaitOutcome SerialDevice::WaitForEvents(EventFdStopSignal& stop, uint32_t& mask,
                                               cport::OsError& error, bool& hungUpNow) {
  const bool reportedAll = reportedAll_;
  reportedAll_ = false;
  // A line change seen together with a mask change belongs to this wait.
  if (carriedLines_) {
    carriedLines_ = false;
    mask = CollectEvents(nullptr, true);
    if (mask != 0) return cport::WaitOutcome::Events;
  }
  // The tty may hold bytes that no edge will announce: the event thread
  // stopped at a report's worth, or the reader's watch fired and was taken
  // back before the reader came to read. Drained first, only new arrivals
  // are left for the edges. Bytes queued meanwhile are reported either way;
  // after a plain wait's report only with an edge or dataFd_, as every other
  // producer raises it.
  Wake first;
  first.tty = !ttyDry_;
  first.queued = !reportedAll;
  if (first.tty || first.queued) {
    if (const auto outcome = TakeEvents(first, mask, error, hungUpNow)) return *outcome;
  }
  for (;;) {
    Wake wake;
    if (const cport::OsError e = AwaitWake(wake); e != 0) {
      error = e;
      return cport::WaitOutcome::Failed;
    }
    const cport::WaitEnd end = cport::HowWaitEnds(stop.IsSet(), wake.closing, wake.maskChanged);
    if (end != cport::WaitEnd::ByEvents && wake.tty)
      ttyDry_ = false;  // its edge is taken, its bytes are not
    switch (end) {
      case cport::WaitEnd::Stopped:
        return cport::WaitOutcome::Stopped;
      case cport::WaitEnd::Closed:
        error = EBADF;
        return cport::WaitOutcome::Failed;
      case cport::WaitEnd::MaskChanged:
        // A data report stays in the queue (and dataFd_ readable) for the
        // next wait; a line change is carried to it.
        carriedLines_ = wake.lines;
        return cport::WaitOutcome::Events;
      case cport::WaitEnd::ByEvents:
        break;
    }
    if (const std::optional<cport::WaitOutcome> outcome =
            TakeEvents(wake, mask, error, hungUpNow)) {
      reportedAll_ = *outcome == cport::WaitOutcome::Events;
      return *outcome;
    }
  }
}

// Blocks in epoll_wait until one of the set is readable. A failure is kept:
// every later wait repeats it at once instead of spinning.
cport::OsError SerialDevice::AwaitWake(Wake& wake) {
  epoll_event ready[8];
  int n = 0;
  do {
    n = PlainEpollWait(epollFd_, ready, 8, -1);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    const cport::OsError e = errno;
    std::lock_guard lock(mutex_);
    waitFailure_ = e;
    return e;
  }
  ThreadWaitSet::Woke(ready, n);
  for (int i = 0; i < n; ++i) {
    switch (ready[i].data.u32) {
      case kWakeData:
        wake.data = true;
        break;
      case kWakeTty:
        wake.tty = true;
        if (ready[i].events & (EPOLLHUP | EPOLLERR)) wake.ttyHungUp = true;
        break;
      case kWakeModem:
        ClearEventFd(modemFd_);
        wake.lines = true;
        break;
      case kWakeMask:
        wake.maskChanged = true;
        break;
      case kWakeClose:
        wake.closing = true;
        break;
      default:
        break;  // the stop signal (its flag counts), the wait set's (Woke)
    }
  }
  return 0;
}

// The events of a wake-up: an outcome when they end the wait, none when
// nothing the mask asks for happened.
std::optional<cport::WaitOutcome> SerialDevice::TakeEvents(const Wake& wake, uint32_t& mask,
                                                           cport::OsError& error, bool& hungUpNow) {
  // The report, taken with the drain's last bytes when it ended dry.
  std::optional<InputQueue::Report> drained;
  if (wake.tty) {
    bool fresh = false;  // the report below says so
    switch (DrainForEvents(wake.ttyHungUp, fresh, &drained)) {
      case Drained::Dry:
        break;
      case Drained::Ended:
        queue_.MarkEnded();
        break;
      case Drained::Shut:
        error = EBADF;
        return cport::WaitOutcome::Failed;
      case Drained::Enough:
      case Drained::NotNow:
      case Drained::Busy: {
        // The rest of the tty is the reader thread's: it waits for room
        // where this thread may not, and drains once more even if it is
        // just finishing a drain.
        std::lock_guard lock(mutex_);
        ++readerRequests_;
        HandTtyToReaderLocked();
        break;
      }
    }
  }
  const bool data = wake.data || wake.tty || wake.queued;
  InputQueue::Report report;
  if (data) {
    if (drained) report = *drained;
    // The reader's news: cleared before its report is taken, so that what it
    // raises later is seen by the next wait.
    if (wake.data) ClearEventFd(dataFd_);
    if (!drained || wake.data) {
      const InputQueue::Report now = queue_.TakeReport();
      report.fresh = report.fresh || now.fresh;
      report.count = now.count;
      report.ended = now.ended;
    }
  }
  if (report.ended) return ReportHangUp(report, wake.lines, mask, error, hungUpNow);
  // Without counters, bytes already reported bring no event.
  if ((data && (report.fresh || hasCounters_)) || wake.lines) {
    mask = CollectEvents(data ? &report : nullptr, wake.lines);
    if (mask != 0) return cport::WaitOutcome::Events;
  }
  return std::nullopt;
}

// Bytes the application has not heard of yet come first; the end is told by
// the next wait (dataFd_ is readable again for it).
cport::WaitOutcome SerialDevice::ReportHangUp(const InputQueue::Report& report, bool linesChanged,
                                              uint32_t& mask, cport::OsError& error,
                                              bool& hungUpNow) {
  mask = CollectEvents(&report, linesChanged);
  if (mask & cport::kEvRxChar) {
    RaiseEventFd(dataFd_);
    return cport::WaitOutcome::Events;
  }
  mask = 0;
  std::lock_guard lock(mutex_);
  hungUp_ = true;
  hungUpNow = true;
  error = lineError_.load();
  return cport::WaitOutcome::Failed;
}

// The events the mask asks for, from a data report and the counters or lines.
uint32_t SerialDevice::CollectEvents(const InputQueue::Report* data, bool linesChanged) {
  const bool lines = linesChanged && hasModemLines_;
  // Bytes below the 80 % mark, on a line without counters and with no line
  // change, leave the mark and the counters as they are: no lock.
  if (!hasCounters_ && !lines) {
    const int64_t mark = rx80Mark_.load(std::memory_order_relaxed);
    const bool fresh = data != nullptr && data->fresh;
    if (!fresh) return 0;
    if (!rx80Full_.Full() && mark > 0 && static_cast<int64_t>(data->count) < mark)
      return cport::kEvRxChar & eventMask_.load(std::memory_order_relaxed);
  }
  std::lock_guard lock(mutex_);
  uint32_t events = 0;
  if (data != nullptr && data->fresh) {
    events |= cport::kEvRxChar;
    if (rx80Full_.Arrived(data->count, inputSize_)) events |= cport::kEvRx80Full;
  }
  // The counters are looked at on every wake-up: a line error or a break
  // comes with a byte (or a line change), so this sees each of them.
  if (hasCounters_) {
    LineCounters now;
    if (ReadLineCounters(fd_, now)) {
      events |= CounterEvents(eventBase_, now);
      eventBase_ = now;
    }
  } else if (lines) {
    int lines = 0;
    if (ioctl(fd_, TIOCMGET, &lines) == 0) {
      events |= ModemLineEvents(lines ^ modemBase_);
      modemBase_ = lines;
    }
  }
  return events & eventMask_.load(std::memory_order_relaxed);
}

// The queue holds `queued` now: below the 80 % mark, the next arrival that
// reaches it reports kEvRx80Full again.
void SerialDevice::RearmRx80Full(size_t queued) {
  if (!rx80Full_.Full()) return;  // nothing to rearm: no lock
  std::lock_guard lock(mutex_);
  rx80Full_.Rearm(queued, inputSize_);
}

cport::OsError SerialDevice::ClearError(uint32_t& errors, uint32_t& inQueue) {
  errors = 0;
  inQueue = 0;
  if (!hasCounters_ && !rx80Full_.Full()) {
    // Without counters there are no errors to reset, and below a full mark
    // nothing to rearm: the usual count touches neither a descriptor nor
    // the mutex, so Close need not wait for it.
    if (closed_.load()) return EBADF;
    inQueue = static_cast<uint32_t>(std::min<size_t>(queue_.Count(), UINT32_MAX));
    return 0;
  }
  return ClearCountedErrors(errors, inQueue);
}

cport::OsError SerialDevice::ClearCountedErrors(uint32_t& errors, uint32_t& inQueue) {
  CallInProgress call(*this);
  if (!call) return EBADF;
  const size_t queued = queue_.Count();
  inQueue = static_cast<uint32_t>(std::min<size_t>(queued, UINT32_MAX));
  std::lock_guard lock(mutex_);
  rx80Full_.Rearm(queued, inputSize_);
  LineCounters now;
  // A pseudo-terminal has no counters and so never reports a line error.
  if (hasCounters_ && ReadLineCounters(fd_, now)) {
    errors = CounterErrors(errorBase_, now);
    errorBase_ = now;
  }
  return 0;
}

cport::OsError SerialDevice::GetModemStatus(uint32_t& status) {
  status = 0;
  CallInProgress call(*this);
  if (!call) return EBADF;
  int lines = 0;
  if (ioctl(fd_, TIOCMGET, &lines) != 0) return NotSupported(errno) ? 0 : errno;
  status = ModemStatus(lines);
  return 0;
}

}  // namespace platform_linux
