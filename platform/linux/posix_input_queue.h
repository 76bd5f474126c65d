// The driver's own input queue: a ring buffer that a reader thread fills from
// the tty while the application is busy, as a Windows serial driver fills its
// queue behind the application's back.
//
// Producers (the event thread while it waits, the reader thread otherwise)
// write one at a time, so the bytes enter in the order the tty gave them;
// consumers take one at a time. A producer reads straight into the free part
// of the ring and a consumer copies straight out of the filled part; the
// index mutex is never held across read(2), nor across a copy of more than
// a few KiB (a smaller one costs less than a second trip through the lock).
// A count reads an atomic count without it. Clearing and resizing
// need the ring to themselves: they hold producers off and wait until the
// read in progress has ended.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "cport/light_mutex.h"

namespace platform_linux {

class InputQueue {
 public:
  using Clock = std::chrono::steady_clock;

  explicit InputQueue(size_t capacity);

  struct Report;

  // --- producers ---
  struct Space {
    uint8_t* data = nullptr;  // nullptr: no room now, or the queue was shut
    size_t size = 0;
    bool shut = false;  // stop reading for good
    bool busy = false;  // only the other producer's read is in the way
  };
  // Waits for free room (a full queue holds the reader back, and with it the
  // sender) and for the other producer's read to end, and gives the
  // contiguous free span at the end of the ring.
  Space BeginWrite();
  // As BeginWrite, but never waits: no span while the queue is full, held
  // by a clear or resize, or another producer is reading.
  Space TryBeginWrite();
  // `n` bytes of the span now hold data. True for the first bytes since the
  // event thread's last report: it must hear of them. With `announce`
  // false the bytes are queued (readers see them at once) but are news only
  // once Announce is called: a reader thread in mid-burst reports a large
  // amount at a time.
  // With `report`, the event thread, which reports what it read at once,
  // takes the report (as TakeReport) in the same trip through the lock.
  bool EndWrite(size_t n, bool announce = true, Report* report = nullptr);
  // Makes the bytes held back by EndWrite news. True when the event thread
  // must be woken to hear of them.
  bool Announce();
  // The line has ended (hang-up or a failing read). True when the event
  // thread must be woken to hear of it.
  bool MarkEnded();

  // --- consumers ---
  struct Taken {
    size_t bytes = 0;      // copied into the caller's buffer
    size_t remaining = 0;  // still queued afterwards
    bool ended = false;    // the line has ended and nothing is left to take
    // The take left bytes behind and no report was pending: the event
    // thread must be woken for them.
    bool wakeEvents = false;
  };
  // A take that leaves bytes behind makes them news once more: a caller
  // reading in bounded pieces (a fixed buffer) hears of the rest, as a tty
  // refilling its queue from the kernel's buffer after a read wakes its
  // readers. Bytes nobody takes never report again.
  Taken Take(uint8_t* buffer, size_t count);
  // What is queued; takes no lock.
  size_t Count() const { return count_.load(std::memory_order_acquire); }

  // What the event thread learns when it is woken.
  struct Report {
    bool fresh = false;  // bytes arrived since the last report
    size_t count = 0;    // queued now
    bool ended = false;  // the line has ended
  };
  Report TakeReport();

  // Waits until bytes are queued, the line has ended, WakeReaders was called
  // after `wakeSeen` was read from WakeCount(), or the deadline passed.
  uint64_t WakeCount() const;
  void WaitForBytes(uint64_t wakeSeen, std::optional<Clock::time_point> deadline);
  void WakeReaders();

  // --- exclusive operations ---
  // Discards every queued byte and a pending report; `alsoWhileHeld` (the
  // kernel's own flush) runs while the producer is held off, so that nothing
  // it read before the flush can enter the queue after it.
  void Clear(const std::function<int()>& alsoWhileHeld, int& heldResult);
  // Makes room for `capacity` bytes, never less than is queued.
  void Resize(size_t capacity);
  size_t Capacity() const;

  // Ends the producer's wait for room and every reader's wait, for good.
  void Shut();

 private:
  // Takes the ring from the producer: returns once its read has ended, with
  // `exclusive_` set so that it starts no other.
  void HoldOff(std::unique_lock<cport::LightMutex>& lock);
  void Release(std::unique_lock<cport::LightMutex>& lock);
  bool Writable() const { return !shut_ && !exclusive_ && !writing_ && tail_ - head_ < capacity_; }
  // The free span from tail_ with `queued` bytes queued; by the claim's holder.
  Space SpanOf(size_t queued) const;
  // Wins writing_ for this producer (false: the other one has it).
  bool Claim();
  // Gives writing_ back unused, waking whoever waits for it.
  void LetGo();
  bool AnnounceLocked();
  Report TakeReportLocked();
  void CopyOut(uint64_t from, size_t n, uint8_t* to) const;
  void StoreCountLocked() { count_.store(static_cast<size_t>(tail_ - head_), std::memory_order_release); }

  // A take of up to this much copies under the lock: one trip through it,
  // and a producer kept waiting for no more than such a copy. A larger one
  // copies outside it, holding others off with taking_.
  static constexpr size_t kCopyUnderLock = 4096;

  mutable cport::LightMutex mutex_;  // the indices and flags below
  // Producers, consumers and exclusive operations wait here.
  std::condition_variable_any room_;
  std::condition_variable_any bytes_;  // reads wait here
  std::unique_ptr<uint8_t[]> ring_;
  size_t capacity_ = 0;
  // Bytes ever written and ever taken; their difference is what is queued.
  uint64_t head_ = 0, tail_ = 0;
  // tail_ - head_, stored under mutex_ after every change, for a count
  // without the lock.
  std::atomic<size_t> count_{0};
  // Bytes before this have been news; those from here to tail_ are held back.
  uint64_t announced_ = 0;
  // Changed under the lock, but for the event thread's claim and its letting
  // go (see TryBeginWrite), so atomic; a waiter sets exclusive_ or
  // producerWaits_ before it looks at writing_.
  std::atomic<bool> writing_{false};    // a producer fills a span outside the lock
  std::atomic<bool> exclusive_{false};  // a clear or resize holds the ring
  bool taking_ = false;     // a consumer copies out of the ring outside the lock
  std::atomic<bool> producerWaits_{false};
  int readersWait_ = 0;
  bool reportPending_ = false;
  bool ended_ = false;
  std::atomic<bool> shut_{false};
  uint64_t wakes_ = 0;
};

}  // namespace platform_linux
