/*
 * Plays a serial device in memory, with its call log and scripted failures in a SimScript and its
 * state in one DeviceCore. Arriving bytes go into the queue, raise events for WaitEvent and then
 * feed the pending reads. Virtual time moves only inside WaitTransfer, which jumps to the next
 * timeout or scheduled arrival instead of sleeping. The device, its transfers and its stop signals
 * share the core, so any of them may be released first. DeviceCore's methods take no lock; their
 * callers hold its mutex.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "cport/read_plan.h"
#include "cport/rx80_full.h"
#include "cport/wait_end.h"
#include "platform/sim/sim_driver.h"

namespace cport::sim {

namespace {

using std::chrono::milliseconds;

std::string Hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*x", digits, value);
  return text;
}

}  // namespace

std::string FormatLineSettings(const LineSettings& l) {
  return "SetLineSettings baud=" + std::to_string(l.BaudRate) + " flags=" + Hex(l.Flags, 4) +
         " xonlim=" + std::to_string(l.XonLim) + " xofflim=" + std::to_string(l.XoffLim) +
         " bytesize=" + std::to_string(l.ByteSize) + " parity=" + std::to_string(l.Parity) +
         " stopbits=" + std::to_string(l.StopBits) + " xon=" + Hex(l.XonChar, 2) +
         " xoff=" + Hex(l.XoffChar, 2) + " error=" + Hex(l.ErrorChar, 2) +
         " eof=" + Hex(l.EofChar, 2) + " evt=" + Hex(l.EvtChar, 2);
}

// The five numbers have no labels, so their order is the only key to the log entry: interval, read
// multiplier, read constant, write multiplier, write constant.
std::string FormatTimeouts(const TimeoutSettings& t) {
  return "SetTimeouts " + std::to_string(t.ReadIntervalTimeout) + " " +
         std::to_string(t.ReadTotalTimeoutMultiplier) + " " +
         std::to_string(t.ReadTotalTimeoutConstant) + " " +
         std::to_string(t.WriteTotalTimeoutMultiplier) + " " +
         std::to_string(t.WriteTotalTimeoutConstant);
}

// One read started on the device.
struct SimTransfer : Transfer {
  explicit SimTransfer(std::shared_ptr<DeviceCore> owner);
  ~SimTransfer() override;

  std::shared_ptr<DeviceCore> core;
  // Belongs to the caller and is written to when bytes arrive, so it must outlive the pending
  // read.
  uint8_t* buffer = nullptr;
  ReadPlan plan;
  milliseconds start{0};     // virtual time
  milliseconds lastByte{0};  // virtual time
  // True exactly while the core's pendingReads holds this transfer; with `done` also false, the
  // transfer was never started.
  bool pending = false;
  bool done = false;
  OsError result = 0;
  uint32_t transferred = 0;
};

struct SimStop : StopSignal {
  explicit SimStop(std::shared_ptr<DeviceCore> owner) : core(std::move(owner)) {}
  void Set() override;

  std::shared_ptr<DeviceCore> core;
  bool set = false;  // guarded by the core's mutex
};

// Everything the test side and the component's threads share.
struct DeviceCore {
  mutable std::mutex mutex;
  std::condition_variable changed;

  bool closed = false;
  bool unplugged = false;
  std::deque<uint8_t> queue;
  int32_t inputSize = 0;
  Rx80FullEdge rx80Full;
  uint32_t modem = 0;
  uint32_t lineErrors = 0;
  uint32_t eventMask = 0;
  uint32_t history = 0;      // events seen since the last completed wait
  bool historySet = false;   // a wait is due to complete (even with mask 0)
  bool maskChanged = false;  // the mask changed during the wait in progress
  int waitCalls = 0;
  int waitsInProgress = 0;
  LineSettings line;
  TimeoutSettings timeouts;
  std::vector<SimTransfer*> pendingReads;
  int liveTransfers = 0;
  milliseconds now{0};
  std::multimap<milliseconds, std::string> arrivals;  // by virtual time, in order of scheduling

  // Closing outranks unplugging, so a device that was unplugged and then closed reports
  // kBadHandle.
  OsError Unusable() const {
    if (closed) return kBadHandle;
    if (unplugged) return kUnplugged;
    return 0;
  }

  // Events outside the mask are dropped for good; a mask widened later does not bring them back.
  void Raise(uint32_t events) {
    const uint32_t seen = events & eventMask;
    if (seen == 0) return;
    history |= seen;
    historySet = true;
    changed.notify_all();
  }

  // Leaves the transfer in pendingReads, so the caller must remove it. `transferred` is kept, and
  // a failed read still reports the bytes it got.
  void Complete(SimTransfer& t, OsError result) {
    t.pending = false;
    t.done = true;
    t.result = result;
    changed.notify_all();
  }

  size_t Take(uint8_t* to, size_t n) {
    n = std::min(n, queue.size());
    std::copy_n(queue.begin(), n, to);
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(n));
    if (n > 0) rx80Full.Rearm(queue.size(), inputSize);
    return n;
  }

  void Arrive(std::string_view bytes) {
    if (Unusable() != 0 || bytes.empty()) return;
    queue.insert(queue.end(), bytes.begin(), bytes.end());
    uint32_t events = kEvRxChar;
    if (bytes.find(static_cast<char>(line.EvtChar)) != std::string_view::npos) events |= kEvRxFlag;
    // Judged with the new bytes still queued, before FillPendingReads can shrink the queue again.
    // The events are therefore raised even when a waiting read takes every byte.
    if (rx80Full.Arrived(queue.size(), inputSize)) events |= kEvRx80Full;
    Raise(events);
    FillPendingReads();
  }

  // Pending reads take arriving bytes in the order they were started.
  void FillPendingReads() {
    // With reads of 4 and 2 bytes pending, both needing their full count, 5 arriving bytes
    // complete the first and leave the second pending with 1.
    for (auto it = pendingReads.begin(); it != pendingReads.end() && !queue.empty();) {
      SimTransfer& t = **it;
      const size_t took = Take(t.buffer + t.transferred, t.plan.count - t.transferred);
      t.transferred += static_cast<uint32_t>(took);
      t.lastByte = now;
      // A read that still wants bytes keeps its place at the front; later reads must not overtake
      // it.
      if (!t.plan.Done(t.transferred)) break;
      Complete(t, 0);
      it = pendingReads.erase(it);
    }
  }

  // A read that timed out succeeds with what it has.
  void EndTimedOutReads() {
    for (auto it = pendingReads.begin(); it != pendingReads.end();) {
      SimTransfer& t = **it;
      // Every pending read is checked, since moving the clock for one read can pass the deadline
      // of another. A read without a deadline stays pending.
      const std::optional<milliseconds> end = t.plan.Deadline(t.start, t.lastByte, t.transferred);
      if (end && now >= *end) {
        Complete(t, 0);
        it = pendingReads.erase(it);
      } else {
        ++it;
      }
    }
  }

  // The virtual time at which something next happens to `t`: its timeout
  // or the next scheduled arrival; none when only another thread can help.
  std::optional<milliseconds> NextMoment(const SimTransfer& t) const {
    std::optional<milliseconds> next = t.plan.Deadline(t.start, t.lastByte, t.transferred);
    if (!arrivals.empty() && (!next || arrivals.begin()->first < *next))
      next = arrivals.begin()->first;
    return next;
  }

  // Bytes due by `moment` arrive first, so that a byte exactly at a read's
  // timeout still counts for it.
  void AdvanceTo(milliseconds moment) {
    now = std::max(now, moment);
    while (!arrivals.empty() && arrivals.begin()->first <= now) {
      const std::string bytes = std::move(arrivals.begin()->second);
      arrivals.erase(arrivals.begin());
      Arrive(bytes);
    }
    EndTimedOutReads();
  }

  void FailPendingReads(OsError result) {
    for (SimTransfer* t : pendingReads) Complete(*t, result);
    pendingReads.clear();
  }
};

SimTransfer::SimTransfer(std::shared_ptr<DeviceCore> owner) : core(std::move(owner)) {
  std::lock_guard lock(core->mutex);
  ++core->liveTransfers;
}

SimTransfer::~SimTransfer() {
  std::lock_guard lock(core->mutex);
  // Without this a destroyed transfer would stay in pendingReads, and the next arrival would write
  // through a dangling pointer. Does nothing for a transfer that is not pending.
  std::erase(core->pendingReads, this);
  --core->liveTransfers;
}

// Setting the flag under the core's mutex keeps a waiter from missing it between its check and its
// sleep. The flag stays set, so every later wait with this signal returns Stopped.
void SimStop::Set() {
  std::lock_guard lock(core->mutex);
  set = true;
  core->changed.notify_all();
}

SimDevice::SimDevice(std::string port, std::shared_ptr<SimScript> script)
    : port_(std::move(port)), script_(std::move(script)), core_(std::make_shared<DeviceCore>()) {}

SimDevice::~SimDevice() = default;

// Runs before the core is locked or checked, so calls on a closed device are logged as well and a
// scripted failure wins over kBadHandle or kUnplugged. The callers return that failure at once,
// with the device's state untouched.
OsError SimDevice::Begin(const std::string& operation, std::string entry) {
  script_->Record(std::move(entry));
  return script_->TakeFailure(operation);
}

// --- the test's side -----------------------------------------------------------

void SimDevice::Inject(std::string_view bytes) {
  std::lock_guard lock(core_->mutex);
  core_->Arrive(bytes);
}

void SimDevice::InjectAfter(std::chrono::milliseconds delay, std::string bytes) {
  std::lock_guard lock(core_->mutex);
  // Even a delay of 0 only schedules the bytes: they reach the queue when a WaitTransfer next
  // moves the clock.
  core_->arrivals.emplace(core_->now + delay, std::move(bytes));
}

std::chrono::milliseconds SimDevice::Now() const {
  std::lock_guard lock(core_->mutex);
  return core_->now;
}

void SimDevice::SetModemStatus(uint32_t status) {
  std::lock_guard lock(core_->mutex);
  const uint32_t changed = core_->modem ^ status;
  core_->modem = status;
  uint32_t events = 0;
  if (changed & kMsCtsOn) events |= kEvCts;
  if (changed & kMsDsrOn) events |= kEvDsr;
  if (changed & kMsRlsdOn) events |= kEvRlsd;
  // Ring is reported only when it turns on, the other lines at either edge.
  if ((changed & kMsRingOn) && (status & kMsRingOn)) events |= kEvRing;
  core_->Raise(events);
}

void SimDevice::AddLineErrors(uint32_t flags) {
  std::lock_guard lock(core_->mutex);
  core_->lineErrors |= flags;
  uint32_t events = 0;
  if (flags & (kCeFrame | kCeOverrun | kCeRxParity)) events |= kEvErr;
  if (flags & kCeBreak) events |= kEvBreak;
  core_->Raise(events);
}

void SimDevice::RaiseEvents(uint32_t mask) {
  std::lock_guard lock(core_->mutex);
  // Goes round Raise, so the event mask does not filter it; historySet is what lets even a mask of
  // 0 complete a wait.
  core_->history |= mask;
  core_->historySet = true;
  core_->changed.notify_all();
}

void SimDevice::Unplug() {
  std::lock_guard lock(core_->mutex);
  core_->unplugged = true;
  core_->queue.clear();
  core_->FailPendingReads(kUnplugged);
  // FailPendingReads notifies only when a read was pending, and a thread in WaitEvent must wake in
  // any case.
  core_->changed.notify_all();
}

size_t SimDevice::QueuedBytes() const {
  std::lock_guard lock(core_->mutex);
  return core_->queue.size();
}
uint32_t SimDevice::EventMask() const {
  std::lock_guard lock(core_->mutex);
  return core_->eventMask;
}
bool SimDevice::Closed() const {
  std::lock_guard lock(core_->mutex);
  return core_->closed;
}
int SimDevice::WaitEventCalls() const {
  std::lock_guard lock(core_->mutex);
  return core_->waitCalls;
}
int SimDevice::WaitsInProgress() const {
  std::lock_guard lock(core_->mutex);
  return core_->waitsInProgress;
}
int SimDevice::PendingReads() const {
  std::lock_guard lock(core_->mutex);
  return static_cast<int>(core_->pendingReads.size());
}
int SimDevice::LiveTransfers() const {
  std::lock_guard lock(core_->mutex);
  return core_->liveTransfers;
}
LineSettings SimDevice::LastLineSettings() const {
  std::lock_guard lock(core_->mutex);
  return core_->line;
}
TimeoutSettings SimDevice::LastTimeouts() const {
  std::lock_guard lock(core_->mutex);
  return core_->timeouts;
}

// --- Device ----------------------------------------------------------------------

OsError SimDevice::SetupQueues(int32_t inputSize, int32_t outputSize) {
  if (const OsError e = Begin("SetupQueues", "SetupQueues " + std::to_string(inputSize) + " " +
                                                 std::to_string(outputSize)))
    return e;
  std::lock_guard lock(core_->mutex);
  if (const OsError e = core_->Unusable()) return e;
  // Only the measure for kEvRx80Full: the queue is not limited to it, and `outputSize` goes into
  // the log alone.
  core_->inputSize = inputSize;
  return 0;
}

OsError SimDevice::SetLineSettings(const LineSettings& line) {
  if (const OsError e = Begin("SetLineSettings", FormatLineSettings(line))) return e;
  std::lock_guard lock(core_->mutex);
  if (const OsError e = core_->Unusable()) return e;
  core_->line = line;
  return 0;
}

OsError SimDevice::SetTimeouts(const TimeoutSettings& timeouts) {
  if (const OsError e = Begin("SetTimeouts", FormatTimeouts(timeouts))) return e;
  std::lock_guard lock(core_->mutex);
  if (const OsError e = core_->Unusable()) return e;
  // Used by StartRead when it plans a read, so reads already pending keep the timeouts they
  // started with.
  core_->timeouts = timeouts;
  return 0;
}

OsError SimDevice::Purge(uint32_t flags) {
  if (const OsError e = Begin("Purge", "Purge " + Hex(flags, 1))) return e;
  std::lock_guard lock(core_->mutex);
  if (const OsError e = core_->Unusable()) return e;
  // The two flags work independently: clearing alone leaves reads pending, aborting alone leaves
  // the queued bytes. Other flags are just logged.
  if (flags & kPurgeRxAbort) core_->FailPendingReads(kAborted);
  if (flags & kPurgeRxClear) {
    core_->queue.clear();
    core_->rx80Full.Cleared();
  }
  return 0;
}

OsError SimDevice::SetEventMask(uint32_t mask) {
  if (const OsError e = Begin("SetEventMask", "SetEventMask " + Hex(mask, 1))) return e;
  std::lock_guard lock(core_->mutex);
  if (const OsError e = core_->Unusable()) return e;
  core_->eventMask = mask;
  // Events collected under the old mask are discarded, and a wait in progress is made to complete
  // with mask 0.
  core_->history = 0;
  core_->historySet = false;
  core_->maskChanged = core_->waitsInProgress > 0;
  core_->changed.notify_all();
  return 0;
}

std::unique_ptr<StopSignal> SimDevice::CreateStopSignal() {
  return std::make_unique<SimStop>(core_);
}

WaitOutcome SimDevice::WaitEvent(StopSignal& stop, uint32_t& mask, OsError& error) {
  auto* signal = dynamic_cast<SimStop*>(&stop);
  std::unique_lock lock(core_->mutex);
  ++core_->waitCalls;
  const auto stopSet = [&] { return signal != nullptr && signal->set; };
  if (stopSet()) return WaitOutcome::Stopped;
  if ((error = core_->Unusable()) != 0) return WaitOutcome::Failed;
  core_->maskChanged = false;  // a change before this wait belongs to no wait
  ++core_->waitsInProgress;
  // Events collected before the call satisfy the condition at once, so those raised between two
  // waits are not lost.
  core_->changed.wait(lock, [&] {
    return stopSet() || core_->Unusable() != 0 || core_->maskChanged || core_->historySet;
  });
  --core_->waitsInProgress;
  switch (HowWaitEnds(stopSet(), core_->Unusable() != 0, core_->maskChanged)) {
    case WaitEnd::Stopped:
      return WaitOutcome::Stopped;
    case WaitEnd::Closed:
      error = core_->Unusable();
      return WaitOutcome::Failed;
    case WaitEnd::MaskChanged:
      core_->maskChanged = false;
      mask = 0;
      break;
    case WaitEnd::ByEvents:
      mask = core_->history;
      core_->history = 0;
      core_->historySet = false;
      break;
  }
  // The events have already left the history, so a dropped wait loses them. The core's mutex is
  // held here, so the script must never call back into the device.
  if ((error = script_->TakeFailure("WaitEvent")) != 0) return WaitOutcome::Dropped;
  return WaitOutcome::Events;
}

OsError SimDevice::ClearError(uint32_t& errors, uint32_t& inQueue) {
  if (const OsError e = Begin("ClearError", "ClearError")) return e;
  std::lock_guard lock(core_->mutex);
  if (const OsError e = core_->Unusable()) return e;
  errors = core_->lineErrors;
  core_->lineErrors = 0;
  inQueue = static_cast<uint32_t>(core_->queue.size());
  return 0;
}

OsError SimDevice::GetModemStatus(uint32_t& status) {
  if (const OsError e = Begin("GetModemStatus", "GetModemStatus")) return e;
  std::lock_guard lock(core_->mutex);
  if (const OsError e = core_->Unusable()) return e;
  status = core_->modem;
  return 0;
}

std::unique_ptr<Transfer> SimDevice::CreateTransfer() {
  return std::make_unique<SimTransfer>(core_);
}

OsError SimDevice::StartRead(Transfer& transfer, void* buffer, uint32_t count,
                             uint32_t& immediate) {
  if (const OsError e = Begin("StartRead", "StartRead " + std::to_string(count))) return e;
  auto& t = dynamic_cast<SimTransfer&>(transfer);
  std::lock_guard lock(core_->mutex);
  if (const OsError e = core_->Unusable()) return e;
  t.buffer = static_cast<uint8_t*>(buffer);
  t.plan = PlanRead(core_->timeouts, count);
  t.done = false;
  // Queued bytes are taken first. With 3 queued, a count of 10 and a plan not done at 3,
  // `immediate` is 0, `transferred` starts at 3 and the next byte goes to buffer[3].
  t.transferred = static_cast<uint32_t>(core_->Take(t.buffer, count));
  if (t.plan.Done(t.transferred)) {
    core_->Complete(t, 0);
    immediate = t.transferred;
    return 0;
  }
  t.start = t.lastByte = core_->now;
  t.pending = true;
  core_->pendingReads.push_back(&t);
  immediate = 0;
  return 0;
}

OsError SimDevice::WaitTransfer(Transfer& transfer, uint32_t& transferred) {
  // A scripted failure returns before the read is touched; a pending read stays pending and can be
  // waited for again.
  if (const OsError e = Begin("WaitTransfer", "WaitTransfer")) return e;
  auto& t = dynamic_cast<SimTransfer&>(transfer);
  std::unique_lock lock(core_->mutex);
  // With a total timeout of 50 ms and an arrival due at 30, the first pass moves the clock to 30
  // and delivers the bytes; if the read wants more, the second moves it to 50 and ends it. With
  // neither ahead, the thread sleeps until notified and checks `pending` again, as the wake-up may
  // be for something else.
  while (t.pending) {
    if (const std::optional<milliseconds> next = core_->NextMoment(t)) {
      core_->AdvanceTo(*next);
    } else {
      core_->changed.wait(lock);
    }
  }
  if (!t.done) return core_->Unusable() != 0 ? core_->Unusable() : kBadHandle;  // never started
  transferred = t.transferred;
  return t.result;
}

void SimDevice::Close() {
  script_->Record("Close");
  std::lock_guard lock(core_->mutex);
  if (core_->closed) return;
  core_->closed = true;
  // Pending reads end with kAborted, while a blocked WaitEvent fails with kBadHandle.
  core_->FailPendingReads(kAborted);
  core_->changed.notify_all();
}

}  // namespace cport::sim
