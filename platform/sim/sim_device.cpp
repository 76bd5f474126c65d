#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>

#include "platform/sim/sim_driver.h"

namespace cport::sim {

namespace {

constexpr uint32_t kMaxDword = std::numeric_limits<uint32_t>::max();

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
         " stopbits=" + std::to_string(l.StopBits) + " xon=" + Hex(l.XonChar, 2) + " xoff=" + Hex(l.XoffChar, 2) +
         " error=" + Hex(l.ErrorChar, 2) + " eof=" + Hex(l.EofChar, 2) + " evt=" + Hex(l.EvtChar, 2);
}

std::string FormatTimeouts(const TimeoutSettings& t) {
  return "SetTimeouts " + std::to_string(t.ReadIntervalTimeout) + " " + std::to_string(t.ReadTotalTimeoutMultiplier) +
         " " + std::to_string(t.ReadTotalTimeoutConstant) + " " + std::to_string(t.WriteTotalTimeoutMultiplier) + " " +
         std::to_string(t.WriteTotalTimeoutConstant);
}

// One read started on the device.
struct SimTransfer : Transfer {
  explicit SimTransfer(std::shared_ptr<DeviceCore> owner);
  ~SimTransfer() override;

  std::shared_ptr<DeviceCore> core;
  uint8_t* buffer = nullptr;
  uint32_t count = 0;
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
  uint32_t modem = 0;
  uint32_t lineErrors = 0;
  uint32_t eventMask = 0;
  uint32_t history = 0;        // events seen since the last completed wait
  bool historySet = false;     // a wait is due to complete (even with mask 0)
  int waitCalls = 0;
  int waitsInProgress = 0;
  LineSettings line;
  TimeoutSettings timeouts;
  std::vector<SimTransfer*> pendingReads;
  int liveTransfers = 0;

  OsError Unusable() const {
    if (closed) return kBadHandle;
    if (unplugged) return kUnplugged;
    return 0;
  }

  void Raise(uint32_t events) {
    const uint32_t seen = events & eventMask;
    if (seen == 0) return;
    history |= seen;
    historySet = true;
    changed.notify_all();
  }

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
    return n;
  }

  // A read waits for all it asked for (the sim has no clock for the
  // driver's total and interval timeouts).
  void FillPendingReads() {
    for (auto it = pendingReads.begin(); it != pendingReads.end();) {
      SimTransfer& t = **it;
      if (queue.size() < t.count) break;
      t.transferred = static_cast<uint32_t>(Take(t.buffer, t.count));
      Complete(t, 0);
      it = pendingReads.erase(it);
    }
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
  std::erase(core->pendingReads, this);
  --core->liveTransfers;
}

void SimStop::Set() {
  std::lock_guard lock(core->mutex);
  set = true;
  core->changed.notify_all();
}

SimDevice::SimDevice(std::string port, std::shared_ptr<SimScript> script)
    : port_(std::move(port)), script_(std::move(script)), core_(std::make_shared<DeviceCore>()) {}

SimDevice::~SimDevice() = default;

OsError SimDevice::Begin(const std::string& operation, std::string entry) {
  script_->Record(std::move(entry));
  return script_->TakeFailure(operation);
}

// --- the test's side -----------------------------------------------------------

void SimDevice::Inject(std::string_view bytes) {
  std::lock_guard lock(core_->mutex);
  if (core_->Unusable() != 0 || bytes.empty()) return;
  const size_t before = core_->queue.size();
  core_->queue.insert(core_->queue.end(), bytes.begin(), bytes.end());
  uint32_t events = kEvRxChar;
  if (bytes.find(static_cast<char>(core_->line.EvtChar)) != std::string_view::npos) events |= kEvRxFlag;
  const size_t full = static_cast<size_t>(std::max<int32_t>(core_->inputSize, 0)) * 8 / 10;
  if (full > 0 && before < full && core_->queue.size() >= full) events |= kEvRx80Full;
  core_->Raise(events);
  core_->FillPendingReads();
}

void SimDevice::SetModemStatus(uint32_t status) {
  std::lock_guard lock(core_->mutex);
  const uint32_t changed = core_->modem ^ status;
  core_->modem = status;
  uint32_t events = 0;
  if (changed & kMsCtsOn) events |= kEvCts;
  if (changed & kMsDsrOn) events |= kEvDsr;
  if (changed & kMsRlsdOn) events |= kEvRlsd;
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
  core_->history |= mask;
  core_->historySet = true;
  core_->changed.notify_all();
}

void SimDevice::Unplug() {
  std::lock_guard lock(core_->mutex);
  core_->unplugged = true;
  core_->queue.clear();
  core_->FailPendingReads(kUnplugged);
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
  core_->timeouts = timeouts;
  return 0;
}

OsError SimDevice::Purge(uint32_t flags) {
  if (const OsError e = Begin("Purge", "Purge " + Hex(flags, 1))) return e;
  std::lock_guard lock(core_->mutex);
  if (const OsError e = core_->Unusable()) return e;
  if (flags & kPurgeRxAbort) core_->FailPendingReads(kAborted);
  if (flags & kPurgeRxClear) core_->queue.clear();
  return 0;
}

OsError SimDevice::SetEventMask(uint32_t mask) {
  if (const OsError e = Begin("SetEventMask", "SetEventMask " + Hex(mask, 1))) return e;
  std::lock_guard lock(core_->mutex);
  if (const OsError e = core_->Unusable()) return e;
  core_->eventMask = mask;
  core_->history = 0;
  // A wait in progress completes, with no events, when the mask changes.
  core_->historySet = core_->waitsInProgress > 0;
  core_->changed.notify_all();
  return 0;
}

std::unique_ptr<StopSignal> SimDevice::CreateStopSignal() { return std::make_unique<SimStop>(core_); }

WaitOutcome SimDevice::WaitEvent(StopSignal& stop, uint32_t& mask, OsError& error) {
  auto* signal = dynamic_cast<SimStop*>(&stop);
  std::unique_lock lock(core_->mutex);
  ++core_->waitCalls;
  const auto ended = [&] { return (signal != nullptr && signal->set); };
  if (ended()) return WaitOutcome::Stopped;
  if ((error = core_->Unusable()) != 0) return WaitOutcome::Failed;
  ++core_->waitsInProgress;
  core_->changed.wait(lock, [&] { return ended() || core_->Unusable() != 0 || core_->historySet; });
  --core_->waitsInProgress;
  if (ended()) return WaitOutcome::Stopped;  // the stop wins over a completed wait
  if ((error = core_->Unusable()) != 0) return WaitOutcome::Failed;
  mask = core_->history;
  core_->history = 0;
  core_->historySet = false;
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

std::unique_ptr<Transfer> SimDevice::CreateTransfer() { return std::make_unique<SimTransfer>(core_); }

OsError SimDevice::StartRead(Transfer& transfer, void* buffer, uint32_t count, uint32_t& immediate) {
  if (const OsError e = Begin("StartRead", "StartRead " + std::to_string(count))) return e;
  auto& t = dynamic_cast<SimTransfer&>(transfer);
  std::lock_guard lock(core_->mutex);
  if (const OsError e = core_->Unusable()) return e;
  t.buffer = static_cast<uint8_t*>(buffer);
  t.count = count;
  t.done = false;
  t.transferred = 0;
  const TimeoutSettings& to = core_->timeouts;
  const bool returnAtOnce =
      to.ReadIntervalTimeout == kMaxDword && to.ReadTotalTimeoutMultiplier == 0 && to.ReadTotalTimeoutConstant == 0;
  if (returnAtOnce || core_->queue.size() >= count) {
    t.transferred = static_cast<uint32_t>(core_->Take(t.buffer, count));
    core_->Complete(t, 0);
    immediate = t.transferred;
    return 0;
  }
  t.pending = true;
  core_->pendingReads.push_back(&t);
  immediate = 0;
  return 0;
}

OsError SimDevice::WaitTransfer(Transfer& transfer, uint32_t& transferred) {
  if (const OsError e = Begin("WaitTransfer", "WaitTransfer")) return e;
  auto& t = dynamic_cast<SimTransfer&>(transfer);
  std::unique_lock lock(core_->mutex);
  core_->changed.wait(lock, [&] { return t.done || (!t.pending && !t.done); });
  if (!t.done) return core_->Unusable() != 0 ? core_->Unusable() : kBadHandle;  // never started
  transferred = t.transferred;
  return t.result;
}

void SimDevice::Close() {
  script_->Record("Close");
  std::lock_guard lock(core_->mutex);
  if (core_->closed) return;
  core_->closed = true;
  core_->FailPendingReads(kAborted);
  core_->changed.notify_all();
}

}  // namespace cport::sim
