#include "tests/support/feeder.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/support/byte_stream.h"
#include "tests/support/sha256.h"

namespace test_support {

Feeder::Feeder(const std::string& farPath) {
  fd_ = ::open(farPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return;
  termios tio{};
  if (::tcgetattr(fd_, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(fd_, TCSANOW, &tio);
  }
}

Feeder::~Feeder() {
  Stop();
  if (fd_ >= 0) ::close(fd_);
}

void Feeder::SendStream(std::size_t size, uint64_t seed) {
  // Shared because std::function needs a copyable callable; each copy then advances the same
  // stream.
  auto stream = std::make_shared<ByteStream>(seed);
  Start([stream](uint8_t* out, std::size_t n) { stream->Fill(out, n); }, size);
}

void Feeder::Send(std::string bytes) {
  const std::size_t size = bytes.size();
  auto offset = std::make_shared<std::size_t>(0);
  Start(
      [bytes = std::move(bytes), offset](uint8_t* out, std::size_t n) {
        std::memcpy(out, bytes.data() + *offset, n);
        *offset += n;
      },
      size);
}

void Feeder::Start(std::function<void(uint8_t*, std::size_t)> produce, std::size_t size) {
  // The old thread must be gone before sent_ is reset, since it still writes to it.
  Stop();
  total_ = size;
  sent_ = 0;
  thread_ = std::thread([this, produce = std::move(produce), size] { Run(produce, size); });
}

void Feeder::Run(const std::function<void(uint8_t*, std::size_t)>& produce, std::size_t size) {
  // One chunk at a time: produced and hashed once, then written in as many
  // pieces as the terminal takes.
  std::vector<uint8_t> chunk(65536);
  Sha256 sha;
  std::size_t done = 0;
  while (done < size && !stop_) {
    const std::size_t n = std::min(chunk.size(), size - done);
    produce(chunk.data(), n);
    sha.Update(chunk.data(), n);
    std::size_t off = 0;
    while (off < n && !stop_) {
      const ssize_t w = ::write(fd_, chunk.data() + off, n - off);
      if (w > 0) {
        off += static_cast<std::size_t>(w);
        sent_ = done + off;
      } else if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, 50);  // short, so that Stop is noticed
      } else {
        stop_ = true;  // the far end hung up
      }
    }
    done += off;
  }
  const std::string digest = sha.HexDigest();
  std::lock_guard lock(mutex_);
  digest_ = digest;
  done_ = true;
  doneChanged_.notify_all();
}

bool Feeder::WaitSent(std::chrono::seconds deadline) {
  {
    std::unique_lock lock(mutex_);
    if (!doneChanged_.wait_for(lock, deadline, [this] { return done_; })) return false;
  }
  // After the join digest_ can be read without the lock.
  if (thread_.joinable()) thread_.join();
  return sent_ == total_;
}

void Feeder::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  // Cleared only after the join; left true, it would end the next Run at once. done_ is reset
  // after the join too, because the ending thread sets it.
  stop_ = false;
  std::lock_guard lock(mutex_);
  done_ = false;
}

}  // namespace test_support
