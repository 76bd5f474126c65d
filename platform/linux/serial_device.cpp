// The device's lifetime (opening the descriptors, starting the reader,
// closing) and what affects the whole device: queue sizes, timeouts, purge.
#include "platform/linux/serial_device.h"

#include <linux/major.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/linux/event_fd.h"
#include "platform/linux/posix_modem_watcher.h"
#include "platform/linux/read_transfer.h"
#include "platform/linux/serial_device_events.h"
#include "platform/linux/termios_apply.h"

namespace platform_linux {

namespace {

// The input queue never holds less than this. The input size an application
// gives is a recommendation to a Windows driver, whose own buffers are far
// larger; taken literally, a queue of the usual 1024 or 4096 bytes would
// throttle the line to one hand-over per few KiB.
constexpr size_t kQueueFloor = size_t{1} << 20;

// Unix98 pseudo-terminal slaves (the device numbers /dev/pts/* use): the
// kernel forces their framing.
bool IsPseudoTerminal(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  const unsigned m = major(st.st_rdev);
  return m >= UNIX98_PTY_SLAVE_MAJOR && m < UNIX98_PTY_SLAVE_MAJOR + UNIX98_PTY_MAJOR_COUNT;
}

}  // namespace

SerialDevice::SerialDevice(int fd, std::string port,
                           std::shared_ptr<cport::LostListenerSlot> hangup)
    : port_(std::move(port)), hangup_(std::move(hangup)), fd_(fd), queue_(kQueueFloor) {}

SerialDevice::~SerialDevice() { Close(); }

cport::OsError SerialDevice::Create(int fd, std::string port,
                                    std::shared_ptr<cport::LostListenerSlot> hangup,
                                    std::shared_ptr<SerialDevice>& device) {
  std::shared_ptr<SerialDevice> d(new SerialDevice(fd, std::move(port), std::move(hangup)));
  if (const cport::OsError e = d->Setup(); e != 0) {
    d->Close();
    return e;
  }
  device = std::move(d);
  return 0;
}

cport::OsError SerialDevice::Setup() {
  isPty_ = IsPseudoTerminal(fd_);
  epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  if (epollFd_ < 0) return errno;
  for (int* fd : {&closeFd_, &maskFd_, &modemFd_, &dataFd_, &kickFd_}) {
    *fd = CreateEventFd();
    if (*fd < 0) return errno;
  }
  const std::pair<int, uint32_t> members[] = {
      {closeFd_, kWakeClose}, {maskFd_, kWakeMask}, {modemFd_, kWakeModem}, {dataFd_, kWakeData}};
  for (const auto& [fd, tag] : members) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u32 = tag;
    if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev) != 0) return errno;
  }
  readerEpollFd_ = epoll_create1(EPOLL_CLOEXEC);
  if (readerEpollFd_ < 0) return errno;
  for (const auto& [fd, tag] : {std::pair{closeFd_, kWakeClose}, std::pair{kickFd_, kWakeKick}}) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u32 = tag;
    if (epoll_ctl(readerEpollFd_, EPOLL_CTL_ADD, fd, &ev) != 0) return errno;
  }
  if (const cport::OsError e = AddTtyWatches(); e != 0) return e;

  hasCounters_ = ReadLineCounters(fd_, eventBase_);
  errorBase_ = eventBase_;
  int lines = 0;
  hasModemLines_ = ioctl(fd_, TIOCMGET, &lines) == 0;
  modemBase_ = lines;
  try {
    reader_ = std::thread([this] { ReadLine(); });
    pthread_setname_np(reader_.native_handle(), "tty reader");  // for top and the benchmarks
  } catch (const std::system_error& e) {
    return e.code().value();
  }
  return 0;
}

cport::OsError SerialDevice::SetupQueues(int32_t inputSize, int32_t outputSize) {
  CallInProgress call(*this);
  if (!call) return EBADF;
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
  rx80Mark_.store(cport::Rx80FullThreshold(inputSize), std::memory_order_relaxed);
  outputSize_ = outputSize;
  return 0;
}

cport::OsError SerialDevice::SetLineSettings(const cport::LineSettings& line) {
  CallInProgress call(*this);
  if (!call) return EBADF;
  return ApplyLineSettings(fd_, isPty_, line);
}

cport::OsError SerialDevice::SetTimeouts(const cport::TimeoutSettings& timeouts) {
  CallInProgress call(*this);
  if (!call) return EBADF;
  std::lock_guard lock(mutex_);
  timeouts_ = timeouts;
  readsAtOnce_.store(cport::PlanRead(timeouts, 1).atOnce, std::memory_order_relaxed);
  return 0;
}

cport::OsError SerialDevice::Purge(uint32_t flags) {
  CallInProgress call(*this);
  if (!call) return EBADF;
  if (flags &
      ~(cport::kPurgeTxAbort | cport::kPurgeRxAbort | cport::kPurgeTxClear | cport::kPurgeRxClear))
    return EINVAL;
  // Reads are the only transfers here, so kPurgeTxAbort has nothing to end.
  if (flags & cport::kPurgeRxAbort) {
    {
      std::lock_guard lock(mutex_);
      for (ReadTransfer* t : pending_) t->aborted = true;
    }
    queue_.WakeReaders();
  }
  const bool rx = flags & cport::kPurgeRxClear, tx = flags & cport::kPurgeTxClear;
  const int how = rx && tx ? TCIOFLUSH : rx ? TCIFLUSH : TCOFLUSH;
  const auto flush = [&] { return tcflush(fd_, how) != 0 ? errno : 0; };
  if (rx) {
    // Our queue and the kernel's together, the reader held off meanwhile.
    int e = 0;
    queue_.Clear(flush, e);
    {
      std::lock_guard lock(mutex_);
      rx80Full_.Cleared();
    }
    if (e != 0) return e;
  } else if (tx) {
    if (const int e = flush(); e != 0) return e;
  }
  return 0;
}

void SerialDevice::Close() {
  {
    std::unique_lock lock(mutex_);
    if (closed_) return;
    closed_ = true;
    if (closeFd_ >= 0) RaiseEventFd(closeFd_);
    for (ReadTransfer* t : pending_) t->aborted = true;
    // Wakes pending reads (closed_ fails them) and a reader held by a full
    // queue; poll() has closeFd_ for the reader otherwise.
    queue_.Shut();
    idle_.wait(lock, [this] { return users_.load() == 0; });
  }
  if (reader_.joinable()) reader_.join();
  {
    std::lock_guard lock(watcherMutex_);
    watcher_.reset();
    watchedLines_ = 0;
  }
  CloseDescriptors();
}

void SerialDevice::CloseDescriptors() {
  std::lock_guard lock(mutex_);
  if (descriptorsClosed_) return;
  descriptorsClosed_ = true;
  // TIOCEXCL outlives the descriptor; the next opener must not find it.
  ioctl(fd_, TIOCNXCL);
  flock(fd_, LOCK_UN);
  close(fd_);
  for (int fd : {epollFd_, readerEpollFd_, closeFd_, maskFd_, modemFd_, dataFd_, kickFd_}) {
    if (fd >= 0) close(fd);
  }
  for (ReadTransfer* t : pending_) t->registered = false;
  pending_.clear();
}

}  // namespace platform_linux
