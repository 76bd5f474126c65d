// One read of a serial device, from StartRead to its completion.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "cport/device.h"
#include "cport/read_plan.h"
#include "cport/spare_block.h"

namespace platform_linux {

class SerialDevice;

// Fields other than `aborted` and `registered` belong to the thread that
// reads; those two are written under the device's mutex. Only the reading
// thread sets `registered`, so it may look at it without the mutex.
class ReadTransfer final : public cport::Transfer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ReadTransfer(std::weak_ptr<SerialDevice> device) : device_(std::move(device)) {}
  ~ReadTransfer() override;

  const std::weak_ptr<SerialDevice> device_;
  bool started = false;
  bool done = false;
  cport::OsError result = 0;
  uint8_t* buffer = nullptr;
  uint32_t count = 0;
  uint32_t got = 0;
  cport::ReadPlan plan;  // how long it waits
  Clock::time_point start{};
  Clock::time_point lastByte{};
  bool aborted = false;                 // a purge or Close ended the read
  std::atomic<bool> registered{false};  // in the device's set of pending reads

  // One transfer per read: the memory of the last one serves the next.
  static void* operator new(std::size_t size) { return cport::SpareBlock<ReadTransfer>::Take(size); }
  static void operator delete(void* block, std::size_t size) noexcept {
    cport::SpareBlock<ReadTransfer>::Give(block, size);
  }
};

}  // namespace platform_linux
