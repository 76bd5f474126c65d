/*
 * Turns a seed into repeatable bytes, eight from each step of the state.
 */
#include "tests/support/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace test_support {

void ByteStream::Fill(uint8_t* out, std::size_t size) {
  for (std::size_t i = 0; i < size; i += 8) {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    const uint64_t word = state_ * 0x2545F4914F6CDD1DULL;
    // A size of 13 takes 8 bytes, then 5; the last word's other 3 are dropped, and the next call
    // starts with a new word.
    std::memcpy(out + i, &word, std::min<std::size_t>(8, size - i));
  }
}

std::string RandomBytes(std::size_t size, uint64_t seed) {
  std::string bytes(size, '\0');
  ByteStream(seed).Fill(reinterpret_cast<uint8_t*>(bytes.data()), size);
  return bytes;
}

}  // namespace test_support
