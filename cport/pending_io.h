// The record of one read transfer: the driver's transfer object, the kind of
// transfer and an optional data block, released together.
#pragma once

#include <cstdint>
#include <memory>

#include "cport/device.h"
#include "cport/spare_block.h"

namespace cport {

inline constexpr uint8_t kPendingWrite = 0;
inline constexpr uint8_t kPendingRead = 1;

struct TPendingIO {
  // The driver's transfer (null when no device was open at creation).
  std::unique_ptr<Transfer> Overlapped;
  // Set by the operation that starts the transfer; picks the error code
  // when the wait fails.
  uint8_t Kind = kPendingWrite;
  // A block released with the record; a read never sets it.
  std::unique_ptr<uint8_t[]> DataCopy;
  int32_t DataSize = 0;

  // One record per read, made and released around every call: the memory
  // of the last one serves the next.
  static void* operator new(std::size_t size) { return SpareBlock<TPendingIO>::Take(size); }
  static void operator delete(void* block, std::size_t size) noexcept {
    SpareBlock<TPendingIO>::Give(block, size);
  }
};

}  // namespace cport
