// The device's reads: the reader thread that drains the tty into the input
// queue, and the application's reads from that queue under the timeouts.
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/event_fd.h"
#include "platform/linux/plain_calls.h"
#include "platform/linux/read_transfer.h"
#include "platform/linux/serial_device.h"
#include "platform/linux/serial_device_events.h"

namespace platform_linux {

namespace {

using Clock = ReadTransfer::Clock;

// Timeouts under which a read takes what is queued and returns.
constexpr cport::TimeoutSettings kReadAtOnce{0xFFFFFFFFu, 0, 0, 0, 0};

}  // namespace

ReadTransfer::~ReadTransfer() {
  if (!registered.load()) return;
  if (auto device = device_.lock()) device->Unregister(this);
}

namespace {

// The event thread stops reading and reports once this much is queued: a
// handler that reads 64 KiB at a time takes it in one go, and the reader
// thread goes on with the rest during the hand-over.
constexpr size_t kReportAt = size_t{64} << 10;

}  // namespace

SerialDevice::Drained SerialDevice::Drain(bool wait, bool hangUpSeen, bool& fresh,
                                          std::optional<InputQueue::Report>* report) {
  // A burst the reader owns is read by the reader alone: the two taking
  // turns read by read would each sleep on the other's turn. The event
  // thread stops watching the tty until the burst ends, so that only the
  // reader's reports wake it.
  if (!wait && readerOwns_.load(std::memory_order_relaxed)) {
    std::lock_guard lock(mutex_);
    if (readerOwns_ && !ttyUnwatched_) {
      ttyUnwatched_ = true;
      WatchTtyForEventsLocked(false);
    }
    if (readerOwns_) return Drained::NotNow;
  }
  // Reads until the tty has nothing, and only then waits again: the kernel
  // refills the line discipline's few KiB while we copy.
  for (;;) {
    const InputQueue::Space space = wait ? queue_.BeginWrite() : queue_.TryBeginWrite();
    if (space.shut) return Drained::Shut;
    if (space.data == nullptr) return space.busy ? Drained::Busy : Drained::NotNow;
    const ssize_t r = PlainRead(fd_, space.data, space.size);
    const int e = errno;
    if (r > 0) {
      // The reader in mid-burst holds its bytes back as news until a
      // report's worth is queued or the tty runs dry: a hand-over per read
      // would carry only what came during the last one.
      const bool hold = wait && readerOwns_.load(std::memory_order_relaxed);
      // A short read took everything there was; what comes later brings an
      // edge of its own. So the event thread reports the bytes at once (and
      // the reader thread takes over during the hand-over).
      const bool last = !wait && static_cast<size_t>(r) < space.size;
      InputQueue::Report taken;
      InputQueue::Report* into = last && report != nullptr ? &taken : nullptr;
      if (queue_.EndWrite(static_cast<size_t>(r), !hold, into)) fresh = true;
      if (into != nullptr) {
        if (taken.fresh) fresh = true;
        *report = taken;
      }
      if (!wait) {
        if (last) return Drained::Dry;
        if (queue_.Count() >= kReportAt) return Drained::Enough;
      }
      if (wait && queue_.Count() >= kReportAt) {
        // The reader tells of a report's worth at once: a full queue would
        // otherwise hold it (and the report) back for good.
        if (hold ? queue_.Announce() : fresh) RaiseEventFd(dataFd_);
        fresh = false;
      }
      hangUpSeen = false;  // the hang-up, if any, shows again once the bytes are read
      continue;
    }
    queue_.EndWrite(0);
    if (r < 0 && e == EINTR) continue;
    if (r < 0 && e == EAGAIN) {
      // Reported readable but nothing to read: a hang-up or error condition
      // that read() does not report would otherwise wake us for ever.
      if (!hangUpSeen) return Drained::Dry;
      lineError_ = EIO;
    } else {
      // End of file on a tty: the line has hung up.
      lineError_ = r == 0 ? EIO : e;
    }
    return Drained::Ended;
  }
}

// The reader thread: reads the tty whenever its watch fires (only while no
// event thread sleeps in its wait, see serial_device.h) or the event thread
// leaves bytes to it, and wakes the event thread when the tty runs dry or a
// report's worth is queued, so a flood makes few hand-overs of many bytes.
// Woken during a hand-over, it owns the burst: it reads on until the tty
// runs dry while the event thread waits only for its reports. A full queue
// holds it back inside BeginWrite; the kernel's buffers and the line's flow
// control then hold the sender back.
void SerialDevice::ReadLine() {
  bool hangUpSeen = false;
  uint64_t requests = 0;
  {
    std::lock_guard lock(mutex_);
    requests = readerRequests_;
  }
  for (;;) {
    bool fresh = false;
    // Bytes may have come before the thread did.
    const Drained end = Drain(true, hangUpSeen, fresh);
    if (queue_.Announce()) fresh = true;  // what this drain held back
    if (fresh) RaiseEventFd(dataFd_);
    if (end == Drained::Shut) return;
    if (end == Drained::Ended) break;
    {
      std::lock_guard lock(mutex_);
      if (readerRequests_ != requests && !closed_) {
        // The waiting event thread left the tty to us after this drain
        // began: drain once more, at once.
        requests = readerRequests_;
        hangUpSeen = false;
        continue;
      }
      // From here on the event thread wakes us with kickFd_ when it leaves
      // bytes in the tty to us.
      readerAwake_ = false;
      // The burst has ended with the event thread waiting: the tty is its
      // again.
      if (EventThreadReadsLocked() || closed_) EndOwnershipLocked();
    }
    epoll_event ready[3];
    int n = 0;
    do {
      n = epoll_wait(readerEpollFd_, ready, 3, -1);
    } while (n < 0 && errno == EINTR);
    {
      std::lock_guard lock(mutex_);
      readerAwake_ = true;
      requests = readerRequests_;
      // Woken during a hand-over: the burst is ours until the tty runs dry.
      if (!EventThreadReadsLocked() && !closed_) readerOwns_ = true;
    }
    if (n < 0) {
      lineError_ = errno;
      break;
    }
    hangUpSeen = false;
    for (int i = 0; i < n; ++i) {
      if (ready[i].data.u32 == kWakeClose) return;
      if (ready[i].data.u32 == kWakeKick) {
        ClearEventFd(kickFd_);  // the drain below is what it asked for
      } else if (ready[i].events & (EPOLLHUP | EPOLLERR)) {
        hangUpSeen = true;
      }
    }
  }
  {
    // The event thread reads the tty alone from now on.
    std::lock_guard lock(mutex_);
    EndOwnershipLocked();
  }
  if (queue_.MarkEnded()) RaiseEventFd(dataFd_);
}

// An awake reader needs no word: before it sleeps it looks at
// readerRequests_, under the same mutex.
void SerialDevice::HandTtyToReaderLocked() {
  if (!readerAwake_.load(std::memory_order_relaxed)) RaiseEventFd(kickFd_);
}

void SerialDevice::TakeTtyBackLocked() {
  // The reader sleeps, so the tty ran dry: the waiting event thread takes
  // it back.
  if (!readerAwake_.load(std::memory_order_relaxed)) EndOwnershipLocked();
}

void SerialDevice::EndOwnershipLocked() {
  readerOwns_ = false;
  if (!ttyUnwatched_) return;
  ttyUnwatched_ = false;
  // Bytes that came since the reader's last read show as an edge at once.
  WatchTtyForEventsLocked(true);
}

std::unique_ptr<cport::Transfer> SerialDevice::CreateTransfer() {
  return std::make_unique<ReadTransfer>(weak_from_this());
}

// Takes `t` out of the reads a purge or Close would abort.
void SerialDevice::Unregister(ReadTransfer* t) {
  if (!t->registered.load()) return;  // the usual read, done at once
  std::lock_guard lock(mutex_);
  if (t->registered) {
    pending_.erase(t);
    t->registered = false;
  }
}

cport::OsError SerialDevice::StartRead(cport::Transfer& transfer, void* buffer, uint32_t count,
                                       uint32_t& immediate) {
  immediate = 0;
  auto& t = static_cast<ReadTransfer&>(transfer);
  CallInProgress call(*this);
  if (!call) return EBADF;
  Unregister(&t);
  // A read that failed to start has nothing to wait for.
  t.started = false;
  t.done = false;
  t.result = 0;
  t.buffer = static_cast<uint8_t*>(buffer);
  t.count = count;
  t.got = 0;
  // Timeouts that never wait are all a read needs to know of them, kept
  // apart so that the usual read takes no lock.
  if (readsAtOnce_.load(std::memory_order_relaxed)) {
    t.plan = cport::PlanRead(kReadAtOnce, count);
  } else {
    cport::TimeoutSettings to;
    {
      std::lock_guard lock(mutex_);
      to = timeouts_;
    }
    t.plan = cport::PlanRead(to, count);
  }
  // A read done at once has no time limits to count from.
  const auto start = t.plan.atOnce ? Clock::time_point{} : Clock::now();

  if (const cport::OsError e = TakeQueued(t.buffer, count, t.got); e != 0) return e;

  if (t.plan.Done(t.got)) {
    t.started = true;
    t.done = true;
    immediate = t.got;
    return 0;
  }
  t.start = start;
  t.lastByte = start;

  // Not registered until now, the read was beyond a purge's reach.
  std::lock_guard lock(mutex_);
  t.aborted = false;
  pending_.insert(&t);
  t.registered = true;
  t.started = true;
  return 0;
}

cport::OsError SerialDevice::TakeQueued(uint8_t* buffer, uint32_t count, uint32_t& got) {
  got = 0;
  if (count == 0) return 0;
  const InputQueue::Taken taken = queue_.Take(buffer, count);
  if (taken.wakeEvents) RaiseEventFd(dataFd_);
  // A hung-up line is no empty queue.
  if (taken.bytes == 0 && taken.ended) return lineError_.load();
  got = static_cast<uint32_t>(taken.bytes);
  if (got > 0) RearmRx80Full(taken.remaining);
  return 0;
}

cport::OsError SerialDevice::ReadQueued(void* buffer, uint32_t count, uint32_t& got,
                                        bool& done) {
  got = 0;
  done = false;
  // Timeouts that may wait need the transfer's way.
  if (count > 0 && !readsAtOnce_.load(std::memory_order_relaxed)) return 0;
  CallInProgress call(*this);
  if (!call) return EBADF;
  if (const cport::OsError e = TakeQueued(static_cast<uint8_t*>(buffer), count, got); e != 0)
    return e;
  done = true;
  return 0;
}

cport::OsError SerialDevice::WaitTransfer(cport::Transfer& transfer, uint32_t& transferred) {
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

cport::OsError SerialDevice::WaitForRead(ReadTransfer& t) {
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

}  // namespace platform_linux
