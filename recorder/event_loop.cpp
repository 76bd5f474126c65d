#include "recorder/event_loop.h"

#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace recorder {

namespace {

[[noreturn]] void Fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void Signal(int fd) {
  const uint64_t one = 1;
  // An eventfd only refuses at a counter near 2^64; the reader is woken anyway.
  [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
}

void Drain(int fd) {
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = ::read(fd, &count, sizeof count);
}

}  // namespace

// How the hand-over queue reaches this loop: an announcement makes the
// announce eventfd readable, and the loop then serves one item; a wake
// releases WaitServing, which blocks on an eventfd of its own.
class EventLoop::Waker : public cport::HandoverQueue::Waker {
 public:
  Waker() {
    announce_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (announce_ < 0 || wake_ < 0) Fail("eventfd");
  }
  ~Waker() override {
    ::close(announce_);
    ::close(wake_);
  }
  void Announce() override { Signal(announce_); }
  void Wake() override { Signal(wake_); }
  void WaitUntilWoken() override {
    pollfd fd{wake_, POLLIN, 0};
    while (::poll(&fd, 1, -1) < 0 && errno == EINTR) {}
    Drain(wake_);
  }
  int AnnounceFd() const { return announce_; }

 private:
  int announce_ = -1;
  int wake_ = -1;
};

// --- timers -----------------------------------------------------------------

LoopTimer::LoopTimer(EventLoop& loop, clockid_t clock, std::function<void()> tick)
    : loop_(loop), tick_(std::move(tick)) {
  fd_ = ::timerfd_create(clock, TFD_CLOEXEC | TFD_NONBLOCK);
  if (fd_ < 0) Fail("timerfd_create");
  loop_.Watch(fd_, [this] { Fire(); });
}

LoopTimer::~LoopTimer() {
  loop_.Unwatch(fd_);
  ::close(fd_);
}

void LoopTimer::After(std::chrono::milliseconds delay, bool repeat) {
  using namespace std::chrono;
  itimerspec timing{};
  // Zero would disarm the timer: the shortest delay is a nanosecond.
  const auto ns = std::max<int64_t>(duration_cast<nanoseconds>(delay).count(), 1);
  timing.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
  timing.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  if (repeat) timing.it_interval = timing.it_value;
  if (::timerfd_settime(fd_, 0, &timing, nullptr) != 0) Fail("timerfd_settime");
}

void LoopTimer::At(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const int64_t ns =
      std::max<int64_t>(duration_cast<nanoseconds>(when.time_since_epoch()).count(), 1);
  itimerspec timing{};
  timing.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
  timing.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  if (::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &timing, nullptr) != 0) Fail("timerfd_settime");
}

void LoopTimer::Stop() {
  itimerspec timing{};
  ::timerfd_settime(fd_, 0, &timing, nullptr);
}

void LoopTimer::Fire() {
  uint64_t expirations = 0;
  if (::read(fd_, &expirations, sizeof expirations) != sizeof expirations)
    return;  // stopped meanwhile
  if (tick_) tick_();
}

// --- the loop ---------------------------------------------------------------

EventLoop::EventLoop(std::function<void(std::exception_ptr)> display) {
  sigemptyset(&blocked_);
  // SIGTERM always ends a recording cleanly. Ctrl-C and the terminal going
  // away do too, unless the recorder was started to outlive them: a shell
  // leaves SIGINT ignored for a job started with "&", nohup SIGHUP.
  ::signal(SIGTERM, SIG_DFL);
  sigaddset(&blocked_, SIGTERM);
  for (const int signal : {SIGINT, SIGHUP}) {
    struct sigaction action {};
    if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) {
      sigaddset(&blocked_, signal);
    }
  }
  if (::pthread_sigmask(SIG_BLOCK, &blocked_, &previous_) != 0) Fail("pthread_sigmask");
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (epoll_ < 0) Fail("epoll_create1");
  signals_ = ::signalfd(-1, &blocked_, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signals_ < 0) Fail("signalfd");
  Watch(signals_, [this] { ReadSignals(); });
  waker_ = std::make_unique<Waker>();
  queue_ = std::make_unique<cport::HandoverQueue>(*waker_, std::move(display));
  Watch(waker_->AnnounceFd(), [this] {
    Drain(waker_->AnnounceFd());
    queue_->ServeNext();
  });
}

EventLoop::~EventLoop() {
  // The queue goes before its waker; the components that used it are gone.
  Unwatch(waker_->AnnounceFd());
  queue_.reset();
  waker_.reset();
  ::close(signals_);
  ::close(epoll_);
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void EventLoop::Watch(int fd, std::function<void()> ready) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) Fail("epoll_ctl");
  watched_[fd] = std::move(ready);
}

void EventLoop::Unwatch(int fd) {
  ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  watched_.erase(fd);
}

std::unique_ptr<LoopTimer> EventLoop::CreateTimer(clockid_t clock, std::function<void()> tick) {
  return std::unique_ptr<LoopTimer>(new LoopTimer(*this, clock, std::move(tick)));
}

void EventLoop::ReadSignals() {
  signalfd_siginfo info{};
  while (::read(signals_, &info, sizeof info) == sizeof info) {
    if (onSignal_) onSignal_(static_cast<int>(info.ssi_signo));
  }
}

void EventLoop::Run() {
  constexpr int kBatch = 16;
  epoll_event events[kBatch];
  while (!quit_) {
    const int n = ::epoll_wait(epoll_, events, kBatch, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("epoll_wait");
    }
    ++wakeUps_;
    for (int i = 0; i < n && !quit_; ++i) {
      // Looked up anew: a handler may have removed a timer meanwhile.
      const auto found = watched_.find(events[i].data.fd);
      if (found == watched_.end()) continue;
      const std::function<void()> ready = found->second;
      ready();
    }
  }
}

}  // namespace recorder
