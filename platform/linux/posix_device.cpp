#include "platform/linux/posix_device.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "platform/linux/posix_modem_watcher.h"
#include "platform/linux/termios2_rate.h"
#include "platform/linux/termios_mapping.h"

namespace cport::posix {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kMaxDword = 0xFFFFFFFFu;

// Tags of the epoll set.
enum : uint32_t { kTagData = 1, kTagClose, kTagMask, kTagModem, kTagStop };

// The input queue never holds less than this. The input size an application
// gives is a recommendation to a Windows driver, whose own buffers are far
// larger; taken literally, a queue of the usual 1024 or 4096 bytes would
// throttle the line to one hand-over per few KiB.
constexpr size_t kQueueFloor = size_t{1} << 20;

void Signal(int eventFd) {
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(eventFd, &one, sizeof one);
}

void Drain(int eventFd) {
  uint64_t value;
  [[maybe_unused]] ssize_t n = read(eventFd, &value, sizeof value);
}

// Unix98 pseudo-terminal slaves: the kernel forces their framing.
bool IsPseudoTerminal(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  const unsigned m = major(st.st_rdev);
  return m >= 136 && m <= 143;
}

// "This device has no such lines/counters" rather than a failure.
bool NotSupported(int error) { return error == ENOTTY || error == EINVAL; }

class PosixStopSignal final : public StopSignal {
 public:
  // fd < 0: the eventfd could not be made (`error`); waits then fail.
  PosixStopSignal(int fd, int error) : fd_(fd), error_(error), id_(NextId()) {}
  ~PosixStopSignal() override {
    if (fd_ >= 0) close(fd_);
  }
  void Set() override {
    set_.store(true);
    if (fd_ >= 0) Signal(fd_);  // never drained: stays readable, as a set event stays set
  }
  int error() const { return error_; }
  bool IsSet() const { return set_.load(); }
  int fd() const { return fd_; }
  uint64_t id() const { return id_; }

 private:
  static uint64_t NextId() {
    static std::atomic<uint64_t> next{1};
    return next++;
  }
  const int fd_;
  const int error_;
  const uint64_t id_;
  std::atomic<bool> set_{false};
};

}  // namespace

// One read. Fields other than `aborted` and `registered` belong to the
// thread that reads; those two are guarded by the device's mutex.
class PosixTransfer final : public Transfer {
 public:
  explicit PosixTransfer(std::weak_ptr<PosixDevice> device) : device_(std::move(device)) {}
  ~PosixTransfer() override {
    if (auto device = device_.lock()) device->Forget(this);
  }

  const std::weak_ptr<PosixDevice> device_;
  bool started = false;
  bool done = false;
  OsError result = 0;
  uint8_t* buffer = nullptr;
  uint32_t count = 0;
  uint32_t got = 0;
  bool firstByteEnds = false;                   // return as soon as anything arrived
  std::optional<Clock::time_point> totalEnd;    // none: no total limit
  std::chrono::milliseconds interval{0};        // 0: no interval limit
  Clock::time_point lastByte{};
  bool aborted = false;
  bool registered = false;
};

// Marks a call as inside the device, so that Close waits for it before it
// closes the descriptors. Fails when the device is closed.
class PosixDevice::Use {
 public:
  explicit Use(PosixDevice& device) : device_(device) {
    std::lock_guard lock(device_.mutex_);
    ok_ = !device_.closed_;
    if (ok_) ++device_.users_;
  }
  ~Use() {
    if (!ok_) return;
    std::lock_guard lock(device_.mutex_);
    if (--device_.users_ == 0 && device_.closed_) device_.idle_.notify_all();
  }
  explicit operator bool() const { return ok_; }

 private:
  PosixDevice& device_;
  bool ok_ = false;
};

PosixDevice::PosixDevice(int fd, std::string port, std::shared_ptr<HangupListenerSlot> hangup)
    : port_(std::move(port)), hangup_(std::move(hangup)), fd_(fd), queue_(kQueueFloor) {}

PosixDevice::~PosixDevice() { Close(); }

OsError PosixDevice::Create(int fd, std::string port, std::shared_ptr<HangupListenerSlot> hangup,
                            std::shared_ptr<PosixDevice>& device) {
  std::shared_ptr<PosixDevice> d(new PosixDevice(fd, std::move(port), std::move(hangup)));
  if (const OsError e = d->Setup(); e != 0) {
    d->Close();
    return e;
  }
  device = std::move(d);
  return 0;
}

OsError PosixDevice::Setup() {
  isPty_ = IsPseudoTerminal(fd_);
  epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  if (epollFd_ < 0) return errno;
  for (int* fd : {&closeFd_, &maskFd_, &modemFd_, &dataFd_}) {
    *fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (*fd < 0) return errno;
  }
  // The tty itself is not in the set: the reader thread drains it, and
  // signals dataFd_ once per batch of new bytes, so bytes left unread never
  // report again.
  const std::pair<int, uint32_t> members[] = {
      {closeFd_, kTagClose}, {maskFd_, kTagMask}, {modemFd_, kTagModem}, {dataFd_, kTagData}};
  for (const auto& [fd, tag] : members) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u32 = tag;
    if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev) != 0) return errno;
  }

  hasCounters_ = ReadCounters(eventBase_);
  errorBase_ = eventBase_;
  int lines = 0;
  hasModemLines_ = ioctl(fd_, TIOCMGET, &lines) == 0;
  modemBase_ = lines;
  try {
    reader_ = std::thread([this] { ReadLine(); });
  } catch (const std::system_error& e) {
    return e.code().value();
  }
  return 0;
}

// The reader thread: blocks in poll() until the tty has bytes (or Close
// begins), reads them straight into the queue, and wakes the event thread
// once per batch. A full queue holds it back inside BeginWrite; the kernel's
// buffers and the line's flow control then hold the sender back.
void PosixDevice::ReadLine() {
  pollfd fds[2] = {{fd_, POLLIN, 0}, {closeFd_, POLLIN, 0}};
  // Reads until the tty has nothing, and only then polls: the kernel refills
  // the line discipline's few KiB while we copy, and a poll between reads
  // would cost a wake-up each. Bytes may have come before the thread did.
  bool mayHaveMore = true;
  for (;;) {
    if (!mayHaveMore) {
      const int n = poll(fds, 2, -1);
      if (n < 0 && errno != EINTR) {
        lineError_ = errno;
        break;
      }
      if (n <= 0) continue;
      if (fds[1].revents) return;  // closing
    }
    const InputQueue::Space space = queue_.BeginWrite();
    if (space.data == nullptr) return;  // closing
    const ssize_t r = read(fd_, space.data, space.size);
    const int e = errno;
    if (r > 0) {
      if (queue_.EndWrite(static_cast<size_t>(r))) Signal(dataFd_);
      mayHaveMore = true;  // a flood never polls: Close ends it in BeginWrite
      continue;
    }
    queue_.EndWrite(0);
    if (r < 0 && (e == EAGAIN || e == EINTR)) {
      // Readable by poll but nothing to read: a hang-up or error condition
      // that read() does not report would otherwise spin here.
      if (!mayHaveMore && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
        lineError_ = EIO;
        break;
      }
      mayHaveMore = false;
      continue;
    }
    // End of file on a tty: the line has hung up.
    lineError_ = r == 0 ? EIO : e;
    break;
  }
  if (queue_.MarkEnded()) Signal(dataFd_);
}

bool PosixDevice::ReadCounters(LineCounters& c) const {
  serial_icounter_struct ic{};
  if (ioctl(fd_, TIOCGICOUNT, &ic) != 0) return false;
  c.frame = ic.frame;
  c.parity = ic.parity;
  c.overrun = ic.overrun;
  c.brk = ic.brk;
  c.bufOverrun = ic.buf_overrun;
  c.cts = ic.cts;
  c.dsr = ic.dsr;
  c.rng = ic.rng;
  c.dcd = ic.dcd;
  return true;
}

OsError PosixDevice::SetupQueues(int32_t inputSize, int32_t outputSize) {
  Use use(*this);
  if (!use) return EBADF;
  // The input size sets where the queue counts as 80 % full, and the queue's
  // capacity where it exceeds the floor; the output size is kept only, as
  // nothing is written.
  if (inputSize < 0 || outputSize < 0) return EINVAL;
  try {
    queue_.Resize(std::max(static_cast<size_t>(inputSize), kQueueFloor));
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
  std::lock_guard lock(mutex_);
  inputSize_ = inputSize;
  outputSize_ = outputSize;
  return 0;
}

OsError PosixDevice::SetLineSettings(const LineSettings& line) {
  Use use(*this);
  if (!use) return EBADF;
  return ApplyTermios(line);
}

OsError PosixDevice::ApplyTermios(const LineSettings& line) {
  termios before{};
  if (tcgetattr(fd_, &before) != 0) return errno;
  uint32_t rateBefore = 0, unused = 0;
  const bool haveRateBefore = ReadRates(fd_, rateBefore, unused) == 0;

  TermiosPlan plan;
  if (const int e = MapLineSettings(line, before, plan); e != 0) return e;

  // What the line had, for a refused setting: a failed call changes nothing.
  const auto restore = [&] {
    tcsetattr(fd_, TCSANOW, &before);
    if (haveRateBefore && StandardSpeed(rateBefore) == B0) SetAnyRate(fd_, rateBefore);
  };

  if (tcsetattr(fd_, TCSANOW, &plan.attrs) != 0) {
    const int e = errno;
    restore();
    return e;
  }
  if (plan.customRate != 0) {
    if (const int e = SetAnyRate(fd_, plan.customRate); e != 0) {
      restore();
      return e;
    }
  }

  // tcsetattr succeeds when the driver took only part of the request; what it
  // dropped is found by reading back. A pseudo-terminal has no framing and
  // always reports eight bits without parity, which is no refusal.
  termios after{};
  if (tcgetattr(fd_, &after) != 0) return errno;
  tcflag_t checked = kCheckedCflags;
  if (isPty_) checked &= ~(CSIZE | PARENB);
  bool kept = (after.c_cflag & checked) == (plan.attrs.c_cflag & checked) &&
              (after.c_iflag & kCheckedIflags) == (plan.attrs.c_iflag & kCheckedIflags);
  if (plan.customRate == 0) {
    kept = kept && cfgetospeed(&after) == plan.standardSpeed;
  } else {
    uint32_t out = 0, in = 0;
    if (const int e = ReadRates(fd_, out, in); e != 0) return e;
    // Drivers round to what their clock divides to; Windows drivers accept
    // the same few percent.
    const int64_t diff = std::abs(int64_t{out} - int64_t{plan.customRate});
    kept = kept && diff * 100 <= int64_t{plan.customRate} * 3;
  }
  if (!kept) {
    restore();
    return EINVAL;
  }

  const auto drive = [&](LineDrive d, int bit) -> int {
    if (d == LineDrive::Leave) return 0;
    if (ioctl(fd_, d == LineDrive::On ? TIOCMBIS : TIOCMBIC, &bit) == 0) return 0;
    return NotSupported(errno) ? 0 : errno;  // a pseudo-terminal has no lines
  };
  if (const int e = drive(plan.dtr, TIOCM_DTR); e != 0) return e;
  if (const int e = drive(plan.rts, TIOCM_RTS); e != 0) return e;
  return 0;
}

OsError PosixDevice::SetTimeouts(const TimeoutSettings& timeouts) {
  Use use(*this);
  if (!use) return EBADF;
  std::lock_guard lock(mutex_);
  timeouts_ = timeouts;
  return 0;
}

OsError PosixDevice::Purge(uint32_t flags) {
  Use use(*this);
  if (!use) return EBADF;
  if (flags & ~(kPurgeTxAbort | kPurgeRxAbort | kPurgeTxClear | kPurgeRxClear)) return EINVAL;
  // Reads are the only transfers here, so kPurgeTxAbort has nothing to end.
  if (flags & kPurgeRxAbort) {
    {
      std::lock_guard lock(mutex_);
      for (PosixTransfer* t : pending_) t->aborted = true;
    }
    queue_.WakeReaders();
  }
  const bool rx = flags & kPurgeRxClear, tx = flags & kPurgeTxClear;
  const int how = rx && tx ? TCIOFLUSH : rx ? TCIFLUSH : TCOFLUSH;
  const auto flush = [&] { return tcflush(fd_, how) != 0 ? errno : 0; };
  if (rx) {
    // Our queue and the kernel's together, the reader held off meanwhile.
    int e = 0;
    queue_.Clear(flush, e);
    {
      std::lock_guard lock(mutex_);
      above80_ = false;
    }
    if (e != 0) return e;
  } else if (tx) {
    if (const int e = flush(); e != 0) return e;
  }
  return 0;
}

OsError PosixDevice::SetEventMask(uint32_t mask) {
  Use use(*this);
  if (!use) return EBADF;
  {
    std::lock_guard lock(mutex_);
    eventMask_ = mask;
    // Changes before now are not this mask's business.
    if (hasCounters_) ReadCounters(eventBase_);
    if (hasModemLines_) ioctl(fd_, TIOCMGET, &modemBase_);
    // A wait in progress completes (with no events) when the mask changes.
    if (waiting_) Signal(maskFd_);
  }
  unsigned lines = 0;
  if (hasModemLines_) {
    if (mask & kEvCts) lines |= TIOCM_CTS;
    if (mask & kEvDsr) lines |= TIOCM_DSR;
    if (mask & kEvRing) lines |= TIOCM_RNG;
    if (mask & kEvRlsd) lines |= TIOCM_CD;
  }
  std::lock_guard lock(watcherMutex_);
  if (lines != watchedLines_) {
    watcher_.reset();
    if (lines != 0) watcher_ = std::make_unique<ModemLineWatcher>(fd_, modemFd_, lines);
    watchedLines_ = lines;
  }
  return 0;
}

std::unique_ptr<StopSignal> PosixDevice::CreateStopSignal() {
  const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return std::make_unique<PosixStopSignal>(fd, fd < 0 ? errno : 0);
}

// Keeps the 80 %-full state current when the queue shrinks.
void PosixDevice::NoteQueue(size_t queued) {
  std::lock_guard lock(mutex_);
  const int64_t threshold = int64_t{inputSize_} * 8 / 10;
  if (static_cast<int64_t>(queued) < threshold) above80_ = false;
}

uint32_t PosixDevice::CollectEvents(const InputQueue::Report* data, bool linesChanged) {
  std::lock_guard lock(mutex_);
  uint32_t events = 0;
  if (data != nullptr && data->fresh) {
    events |= kEvRxChar;
    const int64_t threshold = int64_t{inputSize_} * 8 / 10;
    if (threshold > 0) {
      const int64_t queued = static_cast<int64_t>(data->count);
      if (queued >= threshold && !above80_) events |= kEvRx80Full;
      above80_ = queued >= threshold;
    }
  }
  // The counters are looked at on every wake-up: a line error or a break
  // comes with a byte (or a line change), so this sees each of them.
  if (hasCounters_) {
    LineCounters now;
    if (ReadCounters(now)) {
      const LineCounters& b = eventBase_;
      if (now.frame != b.frame || now.parity != b.parity || now.overrun != b.overrun ||
          now.bufOverrun != b.bufOverrun)
        events |= kEvErr;
      if (now.brk != b.brk) events |= kEvBreak;
      if (now.cts != b.cts) events |= kEvCts;
      if (now.dsr != b.dsr) events |= kEvDsr;
      if (now.rng != b.rng) events |= kEvRing;
      if (now.dcd != b.dcd) events |= kEvRlsd;
      eventBase_ = now;
    }
  } else if (linesChanged && hasModemLines_) {
    int lines = 0;
    if (ioctl(fd_, TIOCMGET, &lines) == 0) {
      const int changed = lines ^ modemBase_;
      if (changed & TIOCM_CTS) events |= kEvCts;
      if (changed & TIOCM_DSR) events |= kEvDsr;
      if (changed & TIOCM_RNG) events |= kEvRing;
      if (changed & TIOCM_CD) events |= kEvRlsd;
      modemBase_ = lines;
    }
  }
  return events & eventMask_;
}

WaitOutcome PosixDevice::WaitEvent(StopSignal& stopSignal, uint32_t& mask, OsError& error) {
  bool hungUpNow = false;
  const WaitOutcome outcome = Wait(stopSignal, mask, error, hungUpNow);
  // The listener runs once the call is out of the device, so that it may
  // even close it.
  if (hungUpNow) hangup_->Notify(port_);
  return outcome;
}

WaitOutcome PosixDevice::Wait(StopSignal& stopSignal, uint32_t& mask, OsError& error,
                              bool& hungUpNow) {
  mask = 0;
  error = 0;
  auto& stop = static_cast<PosixStopSignal&>(stopSignal);
  Use use(*this);
  if (!use) {
    error = EBADF;
    return WaitOutcome::Failed;
  }
  {
    std::lock_guard lock(mutex_);
    if (hungUp_) {
      error = EIO;
      return WaitOutcome::Failed;
    }
    if (waitFailure_ != 0) {
      error = waitFailure_;
      return WaitOutcome::Failed;
    }
    if (stop.IsSet()) return WaitOutcome::Stopped;
    if (stop.fd() < 0) {
      error = stop.error();
      return WaitOutcome::Failed;
    }
    if (stop.id() != stopId_) {
      // A new stop signal: its descriptor joins the set (the old one, if
      // still open, leaves; a closed one has left by itself).
      if (stopFd_ >= 0) epoll_ctl(epollFd_, EPOLL_CTL_DEL, stopFd_, nullptr);
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.u32 = kTagStop;
      if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, stop.fd(), &ev) != 0 &&
          (errno != EEXIST || epoll_ctl(epollFd_, EPOLL_CTL_MOD, stop.fd(), &ev) != 0)) {
        error = errno;
        return WaitOutcome::Failed;
      }
      stopId_ = stop.id();
      stopFd_ = stop.fd();
    }
    Drain(maskFd_);  // a change before this wait belongs to no wait
    waiting_ = true;
  }

  WaitOutcome outcome = WaitOutcome::Failed;
  // A line change seen together with a mask change belongs to the next wait.
  if (carriedLines_) {
    carriedLines_ = false;
    mask = CollectEvents(nullptr, true);
    if (mask != 0) {
      std::lock_guard lock(mutex_);
      waiting_ = false;
      return WaitOutcome::Events;
    }
  }
  epoll_event ready[8];
  for (;;) {
    const int n = epoll_wait(epollFd_, ready, 8, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      std::lock_guard lock(mutex_);
      waitFailure_ = error;
      break;
    }
    bool data = false, lines = false, maskChanged = false, closing = false;
    for (int i = 0; i < n; ++i) {
      switch (ready[i].data.u32) {
        case kTagData: data = true; break;
        case kTagModem:
          Drain(modemFd_);
          lines = true;
          break;
        case kTagMask: maskChanged = true; break;
        case kTagClose: closing = true; break;
        default: break;  // the stop signal: its flag is what counts
      }
    }
    if (stop.IsSet()) {
      outcome = WaitOutcome::Stopped;
      break;
    }
    if (closing) {
      error = EBADF;
      break;
    }
    if (maskChanged) {
      // A data report stays in the queue (and dataFd_ readable) for the next
      // wait.
      carriedLines_ = lines;
      outcome = WaitOutcome::Events;
      break;
    }
    InputQueue::Report report;
    if (data) {
      Drain(dataFd_);
      report = queue_.TakeReport();
    }
    if (report.ended) {
      // Bytes the application has not heard of yet come first; the end is
      // told by the next wait (dataFd_ is readable again for it).
      mask = CollectEvents(&report, lines);
      if (mask & kEvRxChar) {
        Signal(dataFd_);
        outcome = WaitOutcome::Events;
        break;
      }
      mask = 0;
      std::lock_guard lock(mutex_);
      hungUp_ = true;
      hungUpNow = true;
      error = lineError_.load();
      break;
    }
    if (data || lines) {
      mask = CollectEvents(data ? &report : nullptr, lines);
      if (mask != 0) {
        outcome = WaitOutcome::Events;
        break;
      }
    }
  }
  {
    std::lock_guard lock(mutex_);
    waiting_ = false;
  }
  return outcome;
}

OsError PosixDevice::ClearError(uint32_t& errors, uint32_t& inQueue) {
  errors = 0;
  inQueue = 0;
  Use use(*this);
  if (!use) return EBADF;
  const size_t queued = queue_.Count();
  inQueue = static_cast<uint32_t>(std::min<size_t>(queued, kMaxDword));
  NoteQueue(queued);
  std::lock_guard lock(mutex_);
  LineCounters now;
  // A pseudo-terminal has no counters and so never reports a line error.
  if (hasCounters_ && ReadCounters(now)) {
    const LineCounters& b = errorBase_;
    if (now.frame != b.frame) errors |= kCeFrame;
    if (now.parity != b.parity) errors |= kCeRxParity;
    if (now.overrun != b.overrun) errors |= kCeOverrun;
    if (now.brk != b.brk) errors |= kCeBreak;
    if (now.bufOverrun != b.bufOverrun) errors |= kCeRxOver;
    errorBase_ = now;
  }
  return 0;
}

OsError PosixDevice::GetModemStatus(uint32_t& status) {
  status = 0;
  Use use(*this);
  if (!use) return EBADF;
  int lines = 0;
  if (ioctl(fd_, TIOCMGET, &lines) != 0) return NotSupported(errno) ? 0 : errno;
  if (lines & TIOCM_CTS) status |= kMsCtsOn;
  if (lines & TIOCM_DSR) status |= kMsDsrOn;
  if (lines & TIOCM_RNG) status |= kMsRingOn;
  if (lines & TIOCM_CD) status |= kMsRlsdOn;
  return 0;
}

std::unique_ptr<Transfer> PosixDevice::CreateTransfer() {
  return std::make_unique<PosixTransfer>(weak_from_this());
}

void PosixDevice::Forget(PosixTransfer* t) {
  std::lock_guard lock(mutex_);
  if (t->registered) {
    pending_.erase(t);
    t->registered = false;
  }
}

OsError PosixDevice::StartRead(Transfer& transfer, void* buffer, uint32_t count,
                               uint32_t& immediate) {
  immediate = 0;
  auto& t = static_cast<PosixTransfer&>(transfer);
  Use use(*this);
  if (!use) return EBADF;
  Forget(&t);
  TimeoutSettings to;
  {
    std::lock_guard lock(mutex_);
    to = timeouts_;
    t.aborted = false;
  }
  // A read that failed to start has nothing to wait for.
  t.started = false;
  t.done = false;
  t.result = 0;
  t.buffer = static_cast<uint8_t*>(buffer);
  t.count = count;
  t.got = 0;
  const auto start = Clock::now();

  if (count > 0) {
    const InputQueue::Taken taken = queue_.Take(t.buffer, count);
    if (taken.wakeEvents) Signal(dataFd_);
    // A hung-up line is no empty queue.
    if (taken.bytes == 0 && taken.ended) return lineError_.load();
    t.got = static_cast<uint32_t>(taken.bytes);
    if (t.got > 0) NoteQueue(taken.remaining);
  }

  // The three read-timeout rules of the serial interface:
  //  - interval MAXDWORD, both total values 0: what is queued, at once;
  //  - interval MAXDWORD otherwise: as soon as anything is there, waiting at
  //    most the total time for the first byte;
  //  - else: until `count` bytes, the total time (multiplier x count +
  //    constant, none if both are 0) or a gap longer than the interval.
  const bool atOnce = to.ReadIntervalTimeout == kMaxDword && to.ReadTotalTimeoutMultiplier == 0 &&
                      to.ReadTotalTimeoutConstant == 0;
  t.firstByteEnds = to.ReadIntervalTimeout == kMaxDword;
  if (count == 0 || atOnce || t.got == count || (t.firstByteEnds && t.got > 0)) {
    t.started = true;
    t.done = true;
    immediate = t.got;
    return 0;
  }
  const uint64_t multiplier =
      to.ReadTotalTimeoutMultiplier == kMaxDword && t.firstByteEnds ? 0
                                                                     : to.ReadTotalTimeoutMultiplier;
  // At most 2^64 - 2^32; kept below what a clock's time point can add (35
  // years is "forever" for a read).
  const uint64_t totalMs =
      std::min<uint64_t>(multiplier * count + to.ReadTotalTimeoutConstant, uint64_t{1} << 40);
  t.totalEnd.reset();
  if (totalMs != 0) t.totalEnd = start + std::chrono::milliseconds(totalMs);
  t.interval = t.firstByteEnds ? std::chrono::milliseconds(0)
                               : std::chrono::milliseconds(to.ReadIntervalTimeout);
  t.lastByte = start;

  std::lock_guard lock(mutex_);
  pending_.insert(&t);
  t.registered = true;
  t.started = true;
  return 0;
}

OsError PosixDevice::WaitTransfer(Transfer& transfer, uint32_t& transferred) {
  transferred = 0;
  auto& t = static_cast<PosixTransfer&>(transfer);
  Use use(*this);
  if (!use) return EBADF;
  if (!t.started) return EINVAL;
  if (!t.done) {
    t.result = WaitForRead(t);
    t.done = true;
    Forget(&t);
  }
  transferred = t.got;
  return t.result;
}

OsError PosixDevice::WaitForRead(PosixTransfer& t) {
  for (;;) {
    // Read before the abort check: an abort after it ends the wait below.
    const uint64_t wakes = queue_.WakeCount();
    {
      std::lock_guard lock(mutex_);
      // A read aborted by PurgeComm or by closing fails, as an aborted
      // overlapped read does.
      if (t.aborted || closed_) return ECANCELED;
    }
    std::optional<Clock::time_point> end = t.totalEnd;
    if (t.interval.count() > 0 && t.got > 0) {
      const auto gapEnd = t.lastByte + t.interval;
      if (!end || gapEnd < *end) end = gapEnd;
    }
    if (end && Clock::now() >= *end) return 0;  // timed out: a success with what arrived
    queue_.WaitForBytes(wakes, end);
    const InputQueue::Taken taken = queue_.Take(t.buffer + t.got, t.count - t.got);
    if (taken.wakeEvents) Signal(dataFd_);
    if (taken.bytes > 0) {
      t.got += static_cast<uint32_t>(taken.bytes);
      t.lastByte = Clock::now();
      NoteQueue(taken.remaining);
      if (t.got == t.count || t.firstByteEnds) return 0;
    } else if (taken.ended) {
      return lineError_.load();  // hung up
    }
  }
}

void PosixDevice::Close() {
  {
    std::unique_lock lock(mutex_);
    if (closed_) return;
    closed_ = true;
    if (closeFd_ >= 0) Signal(closeFd_);
    for (PosixTransfer* t : pending_) t->aborted = true;
    // Wakes pending reads (closed_ fails them) and a reader held by a full
    // queue; poll() has closeFd_ for the reader otherwise.
    queue_.Shut();
    idle_.wait(lock, [this] { return users_ == 0; });
  }
  if (reader_.joinable()) reader_.join();
  {
    std::lock_guard lock(watcherMutex_);
    watcher_.reset();
    watchedLines_ = 0;
  }
  CloseDescriptors();
}

void PosixDevice::CloseDescriptors() {
  std::lock_guard lock(mutex_);
  if (descriptorsClosed_) return;
  descriptorsClosed_ = true;
  // TIOCEXCL outlives the descriptor; the next opener must not find it.
  ioctl(fd_, TIOCNXCL);
  flock(fd_, LOCK_UN);
  close(fd_);
  for (int fd : {epollFd_, closeFd_, maskFd_, modemFd_, dataFd_}) {
    if (fd >= 0) close(fd);
  }
  for (PosixTransfer* t : pending_) t->registered = false;
  pending_.clear();
}

}  // namespace cport::posix
