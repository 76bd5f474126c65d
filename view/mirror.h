// A mirror of arrivals in the text or hex form, for a recorder that shows
// what it records: the recording's thread hands each arrival to Offer(),
// which never waits (it copies into a ring of fixed size, or counts the
// arrival as left out when the ring is full); a thread of the mirror's own
// formats what the ring holds and writes it, at the terminal's pace. Bytes
// left out are never in the file's way: the mirror says how many with a
// marked line in their place, and takes nothing more until it has said so.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "view/text_form.h"

namespace view {

enum class MirrorForm { Text, Hex };

class Mirror {
 public:
  // `write` runs on the mirror's thread and may take its time; false stops
  // the mirror (the terminal went away). `capacity` is rounded up to a power of two.
  Mirror(MirrorForm form, std::function<bool(std::string_view)> write,
         std::size_t capacity = 1 << 20);
  // Shows what the ring still holds, then ends the thread.
  ~Mirror();
  Mirror(const Mirror&) = delete;
  Mirror& operator=(const Mirror&) = delete;

  // From one thread only. Never waits for the mirror's thread.
  void Offer(const uint8_t* data, std::size_t size);
  // Bytes left out so far (marked or about to be).
  uint64_t LeftOut() const { return leftOut_.load(std::memory_order_relaxed); }

 private:
  void Run();
  void Show(std::size_t from, std::size_t size, std::string& out);

  MirrorForm form_;
  std::function<bool(std::string_view)> write_;
  std::vector<uint8_t> ring_;
  std::size_t mask_;
  std::atomic<uint64_t> head_{0};     // bytes put in, by Offer
  std::atomic<uint64_t> tail_{0};     // bytes taken out, by the thread
  std::atomic<uint64_t> pending_{0};  // left out, not yet marked
  std::atomic<uint64_t> leftOut_{0};
  std::atomic<uint32_t> signal_{0};
  std::atomic<bool> stop_{false};
  TextForm text_;
  uint8_t row_[16] = {};
  std::size_t rowCount_ = 0;
  uint64_t offset_ = 0;  // of the next byte in the stream offered
  std::thread thread_;
};

}  // namespace view
