// The device's reads: the reader thread that drains the tty into the input
// queue, and the application's reads from that queue under the timeouts.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/event_fd.h"
#include "platform/linux/read_transfer.h"
#include "platform/linux/serial_device.h"

namespace cport::posix {

namespace {

using Clock = ReadTransfer::Clock;

}  // namespace

ReadTransfer::~ReadTransfer() {
  if (auto device = device_.lock()) device->Unregister(this);
}

// The reader thread: blocks in poll() until the tty has bytes (or Close
// begins), reads them straight into the queue, and wakes the event thread
// once per batch. A full queue holds it back inside BeginWrite; the kernel's
// buffers and the line's flow control then hold the sender back.
void SerialDevice::ReadLine() {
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
      if (queue_.EndWrite(static_cast<size_t>(r))) RaiseEventFd(dataFd_);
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
  if (queue_.MarkEnded()) RaiseEventFd(dataFd_);
}

std::unique_ptr<Transfer> SerialDevice::CreateTransfer() {
  return std::make_unique<ReadTransfer>(weak_from_this());
}

// Takes `t` out of the reads a purge or Close would abort.
void SerialDevice::Unregister(ReadTransfer* t) {
  std::lock_guard lock(mutex_);
  if (t->registered) {
    pending_.erase(t);
    t->registered = false;
  }
}

OsError SerialDevice::StartRead(Transfer& transfer, void* buffer, uint32_t count, uint32_t& immediate) {
  immediate = 0;
  auto& t = static_cast<ReadTransfer&>(transfer);
  CallInProgress call(*this);
  if (!call) return EBADF;
  Unregister(&t);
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
    if (taken.wakeEvents) RaiseEventFd(dataFd_);
    // A hung-up line is no empty queue.
    if (taken.bytes == 0 && taken.ended) return lineError_.load();
    t.got = static_cast<uint32_t>(taken.bytes);
    if (t.got > 0) RearmRx80Full(taken.remaining);
  }

  t.plan = PlanRead(to, count);
  if (t.plan.Done(t.got)) {
    t.started = true;
    t.done = true;
    immediate = t.got;
    return 0;
  }
  t.start = start;
  t.lastByte = start;

  std::lock_guard lock(mutex_);
  pending_.insert(&t);
  t.registered = true;
  t.started = true;
  return 0;
}

OsError SerialDevice::WaitTransfer(Transfer& transfer, uint32_t& transferred) {
  transferred = 0;
  auto& t = static_cast<ReadTransfer&>(transfer);
  CallInProgress call(*this);
  if (!call) return EBADF;
  if (!t.started) return EINVAL;
  if (!t.done) {
    t.result = WaitForRead(t);
    t.done = true;
    Unregister(&t);
  }
  transferred = t.got;
  return t.result;
}

OsError SerialDevice::WaitForRead(ReadTransfer& t) {
  for (;;) {
    // Read before the abort check: an abort after it ends the wait below.
    const uint64_t wakes = queue_.WakeCount();
    {
      std::lock_guard lock(mutex_);
      // A read aborted by PurgeComm or by closing fails, as an aborted
      // overlapped read does.
      if (t.aborted || closed_) return ECANCELED;
    }
    const std::optional<Clock::time_point> end = t.plan.Deadline(t.start, t.lastByte, t.got);
    if (end && Clock::now() >= *end) return 0;  // timed out: a success with what arrived
    queue_.WaitForBytes(wakes, end);
    const InputQueue::Taken taken = queue_.Take(t.buffer + t.got, t.count - t.got);
    if (taken.wakeEvents) RaiseEventFd(dataFd_);
    if (taken.bytes > 0) {
      t.got += static_cast<uint32_t>(taken.bytes);
      t.lastByte = Clock::now();
      RearmRx80Full(taken.remaining);
      if (t.plan.Done(t.got)) return 0;
    } else if (taken.ended) {
      return lineError_.load();  // hung up
    }
  }
}

}  // namespace cport::posix
