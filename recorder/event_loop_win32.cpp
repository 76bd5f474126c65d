// The recorder's loop on Windows: WaitForMultipleObjects on
//  - an auto-reset event that the hand-over queue announces work on;
//  - an event that the console control handler sets (Ctrl-C, Ctrl-Break,
//    the console window closed, logoff, shutdown), reported as SIGINT,
//    SIGBREAK and SIGTERM;
//  - one waitable timer per LoopTimer (an absolute one follows a change of
//    the system clock, as a realtime timerfd does).
// The header's descriptors are ids here: a timer's id keys its waitable
// timer in the Waker, which holds the loop's handles.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/win32/windows_api.h"
#include "recorder/event_loop.h"

namespace recorder {

namespace {

[[noreturn]] void Fail(const char* what) {
  throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

HANDLE NewEvent(bool manualReset) {
  const HANDLE event = ::CreateEventW(nullptr, manualReset, FALSE, nullptr);
  if (event == nullptr) Fail("CreateEvent");
  return event;
}

// The console control handler runs on a thread the system makes for it,
// possibly while no loop exists: what it touches lives for the whole
// process. `ended` is set once the loop that took the event is gone (its
// recording flushed and closed); a closing console ends the process as
// soon as the handler returns.
struct ControlEvents {
  HANDLE arrived = NewEvent(false);
  HANDLE ended = NewEvent(true);
  std::atomic<unsigned> pending{0};  // one bit per signal number below 32
};

ControlEvents& Controls() {
  static ControlEvents* const events = new ControlEvents;  // never freed: see above
  return *events;
}

// How long a closing console waits for the recording to end; Windows
// itself ends the process some seconds after the close.
constexpr DWORD kEndWaitMs = 20000;

BOOL WINAPI OnConsoleControl(DWORD type) {
  int signal = SIGTERM;
  if (type == CTRL_C_EVENT) signal = SIGINT;
  if (type == CTRL_BREAK_EVENT) signal = SIGBREAK;
  ControlEvents& controls = Controls();
  controls.pending.fetch_or(1u << signal);
  ::SetEvent(controls.arrived);
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
    ::WaitForSingleObject(controls.ended, kEndWaitMs);
  }
  return TRUE;
}

}  // namespace

class EventLoop::Waker : public cport::HandoverQueue::Waker {
 public:
  Waker() : announce_(NewEvent(false)), wake_(NewEvent(false)) {}
  ~Waker() override {
    for (const auto& [id, timer] : timers_) ::CloseHandle(timer);
    ::CloseHandle(announce_);
    ::CloseHandle(wake_);
  }
  void Announce() override { ::SetEvent(announce_); }
  void Wake() override { ::SetEvent(wake_); }
  void WaitUntilWoken() override { ::WaitForSingleObject(wake_, INFINITE); }

  HANDLE AnnounceEvent() const { return announce_; }

  int AddTimer() {
    // A synchronization timer: a wait that sees it signalled resets it.
    const HANDLE timer = ::CreateWaitableTimerW(nullptr, FALSE, nullptr);
    if (timer == nullptr) Fail("CreateWaitableTimer");
    const int id = nextId_++;
    timers_[id] = timer;
    return id;
  }
  void RemoveTimer(int id) {
    const auto found = timers_.find(id);
    if (found == timers_.end()) return;
    ::CloseHandle(found->second);
    timers_.erase(found);
  }
  HANDLE Timer(int id) const { return timers_.at(id); }
  const std::map<int, HANDLE>& Timers() const { return timers_; }

 private:
  HANDLE announce_;
  HANDLE wake_;
  std::map<int, HANDLE> timers_;
  int nextId_ = 1;
};

// --- timers -----------------------------------------------------------------

LoopTimer::LoopTimer(EventLoop& loop, clockid_t /*clock*/, std::function<void()> tick)
    : loop_(loop), tick_(std::move(tick)) {
  // The clock is chosen per arming: After is relative, At absolute.
  fd_ = loop_.waker_->AddTimer();
  loop_.Watch(fd_, [this] { Fire(); });
}

LoopTimer::~LoopTimer() {
  loop_.Unwatch(fd_);
  loop_.waker_->RemoveTimer(fd_);
}

void LoopTimer::After(std::chrono::milliseconds delay, bool repeat) {
  // Relative due times are negative, in units of 100 ns.
  LARGE_INTEGER due{};
  due.QuadPart = -std::max<int64_t>(delay.count() * 10'000, 1);
  const LONG period = repeat ? static_cast<LONG>(std::max<int64_t>(delay.count(), 1)) : 0;
  if (!::SetWaitableTimer(loop_.waker_->Timer(fd_), &due, period, nullptr, nullptr, FALSE))
    Fail("SetWaitableTimer");
}

void LoopTimer::At(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // Absolute due times count 100 ns from 1601-01-01 UTC.
  constexpr int64_t kFrom1601 = 116'444'736'000'000'000;
  LARGE_INTEGER due{};
  due.QuadPart = std::max<int64_t>(
      duration_cast<nanoseconds>(when.time_since_epoch()).count() / 100 + kFrom1601, 1);
  if (!::SetWaitableTimer(loop_.waker_->Timer(fd_), &due, 0, nullptr, nullptr, FALSE))
    Fail("SetWaitableTimer");
}

void LoopTimer::Stop() { ::CancelWaitableTimer(loop_.waker_->Timer(fd_)); }

void LoopTimer::Fire() {
  if (tick_) tick_();
}

// --- the loop ---------------------------------------------------------------

EventLoop::EventLoop(std::function<void(std::exception_ptr)> display) {
  waker_ = std::make_unique<Waker>();
  queue_ = std::make_unique<cport::HandoverQueue>(*waker_, std::move(display));
  Controls().pending.store(0);
  ::ResetEvent(Controls().ended);
  if (!::SetConsoleCtrlHandler(OnConsoleControl, TRUE)) Fail("SetConsoleCtrlHandler");
}

EventLoop::~EventLoop() {
  // The queue goes before its waker; the components that used it are gone.
  queue_.reset();
  waker_.reset();
  ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  ::SetEvent(Controls().ended);
}

void EventLoop::Watch(int fd, std::function<void()> ready) { watched_[fd] = std::move(ready); }

void EventLoop::Unwatch(int fd) { watched_.erase(fd); }

std::unique_ptr<LoopTimer> EventLoop::CreateTimer(clockid_t clock, std::function<void()> tick) {
  return std::unique_ptr<LoopTimer>(new LoopTimer(*this, clock, std::move(tick)));
}

void EventLoop::ReadSignals() {
  const unsigned pending = Controls().pending.exchange(0);
  for (int signal = 0; signal < 32 && !quit_; ++signal) {
    if ((pending & (1u << signal)) != 0 && onSignal_) onSignal_(signal);
  }
}

void EventLoop::Run() {
  enum : DWORD { kAnnounce, kControl, kFirstTimer };
  std::vector<HANDLE> handles;
  std::vector<int> ids;
  while (!quit_) {
    handles = {waker_->AnnounceEvent(), Controls().arrived};
    ids.clear();
    for (const auto& [id, timer] : waker_->Timers()) {
      if (handles.size() == MAXIMUM_WAIT_OBJECTS) break;
      handles.push_back(timer);
      ids.push_back(id);
    }
    const DWORD count = static_cast<DWORD>(handles.size());
    const DWORD got = ::WaitForMultipleObjects(count, handles.data(), FALSE, INFINITE);
    if (got >= WAIT_OBJECT_0 + count) Fail("WaitForMultipleObjects");
    ++wakeUps_;
    // The wait names the first signalled handle only: the later ones get
    // their turn in the same round, so a busy queue starves no timer.
    for (DWORD i = got - WAIT_OBJECT_0; i < count && !quit_; ++i) {
      // A timer a handler removed meanwhile is skipped before its handle,
      // which may already belong to something else, is looked at.
      const auto found = i >= kFirstTimer ? watched_.find(ids[i - kFirstTimer]) : watched_.end();
      if (i >= kFirstTimer && found == watched_.end()) continue;
      if (i != got - WAIT_OBJECT_0 && ::WaitForSingleObject(handles[i], 0) != WAIT_OBJECT_0)
        continue;
      if (i == kAnnounce) {
        queue_->ServeNext();
      } else if (i == kControl) {
        ReadSignals();
      } else {
        const std::function<void()> ready = found->second;
        ready();
      }
    }
  }
}

}  // namespace recorder
