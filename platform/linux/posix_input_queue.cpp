#include "platform/linux/posix_input_queue.h"

#include <algorithm>
#include <cstring>

namespace platform_linux {

InputQueue::InputQueue(size_t capacity)
    // Left uninitialised: pages the line never reaches are never touched.
    : ring_(new uint8_t[std::max<size_t>(capacity, 1)]), capacity_(std::max<size_t>(capacity, 1)) {}

void InputQueue::CopyOut(uint64_t from, size_t n, uint8_t* to) const {
  // With capacity 8, from 14 and n 5, the copy starts at index 6, takes 2 bytes up to the ring's
  // end and the other 3 from index 0.
  const size_t at = static_cast<size_t>(from % capacity_);
  const size_t first = std::min(n, capacity_ - at);
  std::memcpy(to, ring_.get() + at, first);
  if (n > first) std::memcpy(to + first, ring_.get(), n - first);
}

InputQueue::Space InputQueue::SpanOf(size_t queued) const {
  const size_t at = static_cast<size_t>(tail_ % capacity_);
  return {ring_.get() + at, std::min(capacity_ - queued, capacity_ - at), false};
}

bool InputQueue::Claim() {
  bool idle = false;
  return writing_.compare_exchange_strong(idle, true);
}

void InputQueue::LetGo() {
  // Each side of the claim's handshake says its word and then looks at the
  // other's; an exchange keeps the two in order wherever a release store
  // and an acquire load are not (qemu-user on x86 reorders them).
  writing_.exchange(false);
  // A waiter says so before it looks at writing_ under the lock; taking the
  // lock here waits until it sleeps, so the word reaches it.
  if (exclusive_.load() || producerWaits_.load()) {
    { std::lock_guard lock(mutex_); }
    room_.notify_all();
  }
}

InputQueue::Space InputQueue::BeginWrite() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (shut_) {
      producerWaits_ = false;
      return {nullptr, 0, true};
    }
    // Said before the look: the claim without the lock may let go meanwhile.
    producerWaits_.exchange(true);
    if (Writable() && Claim()) {
      producerWaits_ = false;
      return SpanOf(static_cast<size_t>(tail_ - head_));
    }
    room_.wait(lock);
  }
}

InputQueue::Space InputQueue::TryBeginWrite() {
  // The usual claim, without the lock. It wins writing_ and then looks at
  // exclusive_, as an exclusive operation sets exclusive_ and then looks at
  // writing_ (all sequentially consistent): one of the two sees the other.
  // Won with no exclusive operation about, tail_, the ring and its size are
  // as the last one to change them left them (that one let go of writing_
  // or exclusive_ after), and only consumers move count_, downwards.
  if (!shut_.load() && Claim()) {
    if (!exclusive_.load()) {
      const size_t queued = Count();
      if (queued < capacity_) return SpanOf(queued);
    }
    LetGo();
  }
  std::lock_guard lock(mutex_);
  if (shut_) return {nullptr, 0, true};
  if (!Writable() || !Claim()) {
    Space none;
    none.busy = writing_ && !exclusive_ && tail_ - head_ < capacity_;
    return none;
  }
  return SpanOf(static_cast<size_t>(tail_ - head_));
}

bool InputQueue::EndWrite(size_t n, bool announce, Report* report) {
  bool wakeEvents = false, wakeReaders = false, wakeExclusive = false;
  {
    std::lock_guard lock(mutex_);
    // A clear, a resize or the other producer waits for this read's end.
    wakeExclusive = exclusive_ || producerWaits_;
    if (n > 0) {
      tail_ += n;
      StoreCountLocked();
      wakeReaders = readersWait_ > 0;
      // One report per batch: bytes arriving before the event thread has
      // collected the last report join it.
      if (announce) wakeEvents = AnnounceLocked();
    }
    if (report != nullptr) {
      *report = TakeReportLocked();
      wakeEvents = false;  // its taker is told by the report itself
    }
    // Last: a claim without the lock that sees it sees tail_ as it is now.
    writing_.store(false);
  }
  if (wakeReaders) bytes_.notify_all();
  if (wakeExclusive) room_.notify_all();
  return wakeEvents;
}

bool InputQueue::AnnounceLocked() {
  announced_ = tail_;
  // If readers have already taken everything, there is nothing to report, though announced_ still
  // moves up to tail_.
  if (reportPending_ || head_ == tail_) return false;
  reportPending_ = true;
  return true;
}

bool InputQueue::Announce() {
  std::lock_guard lock(mutex_);
  if (announced_ == tail_) return false;
  return AnnounceLocked();
}

bool InputQueue::MarkEnded() {
  bool wakeReaders = false;
  {
    std::lock_guard lock(mutex_);
    if (ended_) return false;
    ended_ = true;
    wakeReaders = readersWait_ > 0;
  }
  if (wakeReaders) bytes_.notify_all();
  return true;
}

InputQueue::Taken InputQueue::Take(uint8_t* buffer, size_t count) {
  Taken taken;
  bool wakeProducer = false;
  {
    std::unique_lock lock(mutex_);
    // Another consumer's copy, a clear or a resize has the filled part.
    room_.wait(lock, [this] { return !taking_ && !exclusive_; });
    taken.bytes = std::min(count, static_cast<size_t>(tail_ - head_));
    if (taken.bytes <= kCopyUnderLock) {
      CopyOut(head_, taken.bytes, buffer);
    } else {
      // The filled part is the consumer's alone meanwhile: the producer
      // writes only free room, and the others wait for taking_.
      taking_ = true;
      lock.unlock();
      CopyOut(head_, taken.bytes, buffer);
      lock.lock();
      taking_ = false;
      wakeProducer = true;  // and whoever waits for the copy's end
    }
    head_ += taken.bytes;
    StoreCountLocked();
    taken.remaining = static_cast<size_t>(tail_ - head_);
    taken.ended = ended_ && taken.remaining == 0;
    wakeProducer = (wakeProducer || producerWaits_) && taken.bytes > 0;
    // Bytes still held back become news when their reader announces them.
    if (taken.bytes > 0 && head_ < announced_ && !reportPending_) {
      reportPending_ = true;
      taken.wakeEvents = true;
    }
  }
  if (wakeProducer) room_.notify_all();
  return taken;
}

InputQueue::Report InputQueue::TakeReport() {
  std::lock_guard lock(mutex_);
  return TakeReportLocked();
}

InputQueue::Report InputQueue::TakeReportLocked() {
  Report r;
  r.fresh = reportPending_;
  // A fresh report tells of everything queued, bytes a reader in mid-burst
  // still holds back included: announced later, they would report twice.
  if (r.fresh) announced_ = tail_;
  reportPending_ = false;
  r.count = static_cast<size_t>(tail_ - head_);
  r.ended = ended_;
  return r;
}

uint64_t InputQueue::WakeCount() const {
  std::lock_guard lock(mutex_);
  return wakes_;
}

void InputQueue::WaitForBytes(uint64_t wakeSeen, std::optional<Clock::time_point> deadline) {
  std::unique_lock lock(mutex_);
  // Comparing with wakeSeen catches a WakeReaders call made after the caller read WakeCount but
  // before it waits here, which a bare notification would lose.
  const auto ready = [&] { return tail_ != head_ || ended_ || shut_ || wakes_ != wakeSeen; };
  ++readersWait_;
  if (deadline) {
    bytes_.wait_until(lock, *deadline, ready);
  } else {
    bytes_.wait(lock, ready);
  }
  --readersWait_;
}

void InputQueue::WakeReaders() {
  {
    std::lock_guard lock(mutex_);
    ++wakes_;
  }
  bytes_.notify_all();
}

void InputQueue::HoldOff(std::unique_lock<cport::LightMutex>& lock) {
  // One exclusive operation at a time; then the producer's read and a
  // consumer's copy end.
  room_.wait(lock, [this] { return !exclusive_; });
  exclusive_.exchange(true);  // then the look at writing_: see LetGo
  room_.wait(lock, [this] { return !writing_ && !taking_; });
}

void InputQueue::Release(std::unique_lock<cport::LightMutex>& lock) {
  exclusive_ = false;
  lock.unlock();
  room_.notify_all();
}

void InputQueue::Clear(const std::function<int()>& alsoWhileHeld, int& heldResult) {
  std::unique_lock lock(mutex_);
  HoldOff(lock);
  lock.unlock();
  heldResult = alsoWhileHeld ? alsoWhileHeld() : 0;
  lock.lock();
  head_ = tail_;
  StoreCountLocked();
  announced_ = tail_;
  // The discarded bytes are nobody's news any more.
  reportPending_ = false;
  Release(lock);
}

void InputQueue::Resize(size_t capacity) {
  std::unique_lock lock(mutex_);
  // Counted once the producer's read has ended: the bytes it brings are
  // moved too.
  HoldOff(lock);
  const size_t queued = static_cast<size_t>(tail_ - head_);
  capacity = std::max({capacity, queued, size_t{1}});
  if (capacity == capacity_) {
    Release(lock);
    return;
  }
  std::unique_ptr<uint8_t[]> ring(new uint8_t[capacity]);
  CopyOut(head_, queued, ring.get());
  ring_ = std::move(ring);
  capacity_ = capacity;
  // The queued bytes now start at the ring's beginning.
  announced_ = std::max(announced_, head_) - head_;
  tail_ = queued;
  head_ = 0;
  Release(lock);
}

size_t InputQueue::Capacity() const {
  std::lock_guard lock(mutex_);
  return capacity_;
}

void InputQueue::Shut() {
  {
    std::lock_guard lock(mutex_);
    // Take does not look at this flag, so bytes already queued can still be taken.
    shut_ = true;
  }
  room_.notify_all();
  bytes_.notify_all();
}

}  // namespace platform_linux
