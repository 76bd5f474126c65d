// Linux only. Writes into the far end of a virtual port from a thread of its
// own, as fast as the port takes it, and hashes what it wrote. A far end
// that nobody drains any more is given up at Stop.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace test_support {

class Feeder {
 public:
  explicit Feeder(const std::string& farPath);
  ~Feeder();
  Feeder(const Feeder&) = delete;
  Feeder& operator=(const Feeder&) = delete;
  bool Ok() const { return fd_ >= 0; }

  // Starts sending `size` bytes of ByteStream(seed), after ending what was
  // being sent.
  void SendStream(std::size_t size, uint64_t seed);
  // Starts sending exactly these bytes, after ending what was being sent.
  void Send(std::string bytes);
  // True once everything given to the last Send went out; false when the
  // far end hung up first or the deadline passed.
  bool WaitSent(std::chrono::seconds deadline);
  void Stop();
  std::size_t Sent() const { return sent_; }
  // Of everything sent; valid once WaitSent succeeded or Stop returned.
  std::string HexDigest() const { return digest_; }

 private:
  void Start(std::function<void(uint8_t*, std::size_t)> produce, std::size_t size);
  void Run(const std::function<void(uint8_t*, std::size_t)>& produce, std::size_t size);

  int fd_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> sent_{0};
  std::size_t total_ = 0;
  std::mutex mutex_;
  std::condition_variable doneChanged_;
  bool done_ = false;
  std::string digest_;
};

}  // namespace test_support
