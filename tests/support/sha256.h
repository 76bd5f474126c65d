// SHA-256 (FIPS 180-4), fed in pieces of any size: what a long recording is
// compared by.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace test_support {

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, std::size_t size);
  // The digest in lower-case hex; the object is spent afterwards.
  std::string HexDigest();

 private:
  void Block(const uint8_t* block);
  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> pending_{};
  std::size_t pendingSize_ = 0;
  uint64_t totalBytes_ = 0;
};

std::string Sha256OfFile(const std::string& path);

}  // namespace test_support
