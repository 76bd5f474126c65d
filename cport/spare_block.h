// The memory of the last object of one type freed, kept for the next one: a
// type made and released once per call (a read's record, its transfer)
// then costs no trip through the allocator. Any thread may take or give; a
// block given while the slot is full goes back to the allocator.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>

namespace cport {

template <class T>
class SpareBlock {
 public:
  static void* Take(std::size_t size) {
    // A derived type bigger than T has a block of its own.
    if (size == sizeof(T)) {
      if (void* block = spare_.exchange(nullptr, std::memory_order_acquire)) return block;
    }
    return ::operator new(size);
  }
  static void Give(void* block, std::size_t size) noexcept {
    if (block == nullptr) return;
    void* empty = nullptr;
    if (size == sizeof(T) &&
        spare_.compare_exchange_strong(empty, block, std::memory_order_release,
                                       std::memory_order_relaxed)) {
      return;
    }
    ::operator delete(block);
  }

 private:
  static inline std::atomic<void*> spare_{nullptr};
};

}  // namespace cport
