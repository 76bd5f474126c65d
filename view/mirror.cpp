#include "view/mirror.h"

#include <algorithm>

#include "view/hex_form.h"

namespace view {

Mirror::Mirror(MirrorForm form, std::function<bool(std::string_view)> write, std::size_t capacity)
    : form_(form), write_(std::move(write)) {
  std::size_t size = 4096;
  while (size < capacity) size *= 2;
  ring_.resize(size);
  mask_ = size - 1;
  thread_ = std::thread([this] { Run(); });
}

Mirror::~Mirror() {
  stop_.store(true);
  signal_.fetch_add(1);
  signal_.notify_one();
  thread_.join();
}

void Mirror::Offer(const uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const uint64_t head = head_.load(std::memory_order_relaxed);
  const uint64_t room = ring_.size() - (head - tail_.load(std::memory_order_acquire));
  // After a loss nothing is taken until it is marked, so the mark stands in its place.
  if (pending_.load(std::memory_order_acquire) != 0 || size > room) {
    pending_.fetch_add(size, std::memory_order_acq_rel);
    leftOut_.fetch_add(size, std::memory_order_relaxed);
  } else {
    const std::size_t at = static_cast<std::size_t>(head & mask_);
    const std::size_t first = std::min(size, ring_.size() - at);
    std::copy(data, data + first, ring_.data() + at);
    std::copy(data + first, data + size, ring_.data());
    head_.store(head + size, std::memory_order_release);
  }
  signal_.fetch_add(1, std::memory_order_release);
  signal_.notify_one();
}

void Mirror::Show(std::size_t from, std::size_t size, std::string& out) {
  const uint8_t* data = ring_.data() + from;
  if (form_ == MirrorForm::Text) {
    for (std::size_t i = 0; i < size;) i += text_.Line(data + i, size - i, out);
    offset_ += size;
    return;
  }
  for (std::size_t i = 0; i < size;) {
    const std::size_t take = std::min(kHexRowBytes - rowCount_, size - i);
    std::copy(data + i, data + i + take, row_ + rowCount_);
    rowCount_ += take;
    i += take;
    if (rowCount_ == kHexRowBytes) {
      AppendHexRow(row_, rowCount_, offset_, out);
      offset_ += rowCount_;
      rowCount_ = 0;
    }
  }
}

void Mirror::Run() {
  std::string out;
  bool writing = true;
  for (;;) {
    const uint32_t seen = signal_.load(std::memory_order_acquire);
    const uint64_t head = head_.load(std::memory_order_acquire);
    uint64_t tail = tail_.load(std::memory_order_relaxed);
    while (tail < head) {
      const std::size_t at = static_cast<std::size_t>(tail & mask_);
      const std::size_t n =
          static_cast<std::size_t>(std::min<uint64_t>(head - tail, ring_.size() - at));
      Show(at, n, out);
      tail += n;
    }
    // Shown as far as it came: a row that is not full yet is shown as it is.
    if (form_ == MirrorForm::Hex && rowCount_ != 0) {
      AppendHexRow(row_, rowCount_, offset_, out);
      offset_ += rowCount_;
      rowCount_ = 0;
    }
    tail_.store(tail, std::memory_order_release);
    // The ring is empty now: what was left out before comes next.
    if (const uint64_t lost = pending_.load(std::memory_order_acquire);
        lost != 0 && head == head_.load()) {
      pending_.fetch_sub(lost, std::memory_order_acq_rel);
      if (form_ == MirrorForm::Text) text_.Break(out);
      out += "== " + std::to_string(lost) + " bytes left out of the mirror\n";
      offset_ += lost;
    }
    if (!out.empty() && writing) writing = write_(out);
    out.clear();
    if (stop_.load() && head_.load() == tail && pending_.load() == 0) break;
    signal_.wait(seen, std::memory_order_acquire);
  }
  if (form_ == MirrorForm::Text) {
    text_.Break(out);
    if (!out.empty() && writing) write_(out);
  }
}

}  // namespace view
