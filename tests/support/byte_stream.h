// A reproducible stream of pseudo-random bytes (xorshift64*): the same seed
// gives the same bytes in every build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace test_support {

class ByteStream {
 public:
  explicit ByteStream(uint64_t seed) : state_(seed | 1) {}
  void Fill(uint8_t* out, std::size_t size);

 private:
  uint64_t state_;
};

std::string RandomBytes(std::size_t size, uint64_t seed);

}  // namespace test_support
