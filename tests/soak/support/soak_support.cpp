#include "support/soak_support.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace soak {

namespace fs = std::filesystem;

// ------------------------------------------------------------------ hashing

namespace {

constexpr std::array<uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void Sha256::Block(const uint8_t* p) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    w[i] = (uint32_t{p[4 * i]} << 24) | (uint32_t{p[4 * i + 1]} << 16) |
           (uint32_t{p[4 * i + 2]} << 8) | uint32_t{p[4 * i + 3]};
  }
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                        kRound[i] + w[i];
    const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
  state_[5] += f;
  state_[6] += g;
  state_[7] += h;
}

void Sha256::Update(const void* data, std::size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  totalBytes_ += size;
  if (pendingSize_ > 0) {
    const std::size_t take = std::min(size, pending_.size() - pendingSize_);
    std::memcpy(pending_.data() + pendingSize_, p, take);
    pendingSize_ += take;
    p += take;
    size -= take;
    if (pendingSize_ < pending_.size()) return;
    Block(pending_.data());
    pendingSize_ = 0;
  }
  for (; size >= 64; p += 64, size -= 64) Block(p);
  std::memcpy(pending_.data(), p, size);
  pendingSize_ = size;
}

std::string Sha256::HexDigest() {
  const uint64_t bits = totalBytes_ * 8;
  const uint8_t one = 0x80;
  Update(&one, 1);
  const uint8_t zero = 0;
  while (pendingSize_ != 56) Update(&zero, 1);
  uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  Update(length, 8);
  char hex[65];
  for (int i = 0; i < 8; ++i) std::snprintf(hex + 8 * i, 9, "%08x", state_[i]);
  return std::string(hex, 64);
}

std::string Sha256OfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Sha256 sha;
  std::vector<char> buffer(1 << 20);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    sha.Update(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  return sha.HexDigest();
}

void ByteStream::Fill(uint8_t* out, std::size_t size) {
  for (std::size_t i = 0; i < size; i += 8) {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    const uint64_t word = state_ * 0x2545F4914F6CDD1DULL;
    std::memcpy(out + i, &word, std::min<std::size_t>(8, size - i));
  }
}

std::string RandomBytes(std::size_t size, uint64_t seed) {
  std::string bytes(size, '\0');
  ByteStream(seed).Fill(reinterpret_cast<uint8_t*>(bytes.data()), size);
  return bytes;
}

// ------------------------------------------------------------- file system

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "tessrin-soak-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // A test may have taken write or search permission away somewhere inside.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  fs::remove_all(path_, ec);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool WriteWholeFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  return static_cast<bool>(out);
}

long long FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}


// ------------------------------------------------------------ virtual ports

namespace {

bool IsCharacterDevice(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// posix_spawnp with stdin from /dev/null and stdout+stderr to `outFd` (or
// /dev/null when -1).
pid_t Spawn(const std::vector<std::string>& args, int outFd) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, outFd, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = -1;
  const int e = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return e == 0 ? pid : -1;
}

void EndProcess(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  pid = -1;
}

}  // namespace

VirtualPort::VirtualPort(const std::string& folder, const std::string& portName)
    : portLink_(folder + "/" + portName), farLink_(folder + "/" + portName + ".far") {
  pid_ = Spawn({"socat", "pty,raw,echo=0,link=" + portLink_, "pty,raw,echo=0,link=" + farLink_}, -1);
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (pid_ > 0 && Clock::now() < end && !Ready()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

VirtualPort::~VirtualPort() {
  Kill();
  ::unlink(portLink_.c_str());
  ::unlink(farLink_.c_str());
}

bool VirtualPort::Ready() const {
  return pid_ > 0 && IsCharacterDevice(portLink_) && IsCharacterDevice(farLink_);
}

void VirtualPort::Kill() { EndProcess(pid_); }

Feeder::Feeder(const std::string& farPath) {
  fd_ = ::open(farPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return;
  termios tio {};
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
  Stop();
  thread_ = std::thread([this, size, seed] {
    ByteStream stream(seed);
    Run([&stream](uint8_t* out, std::size_t n) { stream.Fill(out, n); }, size);
  });
  total_ = size;
}

void Feeder::Send(std::string bytes) {
  Stop();
  total_ = bytes.size();
  thread_ = std::thread([this, bytes = std::move(bytes)] {
    std::size_t offset = 0;
    Run([&](uint8_t* out, std::size_t n) {
          std::memcpy(out, bytes.data() + offset, n);
          offset += n;
        },
        bytes.size());
  });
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
        ::poll(&p, 1, 50);
      } else {
        stop_ = true;  // the far end hung up
      }
    }
    done += off;
  }
  digest_ = sha.HexDigest();
  done_ = true;
}

bool Feeder::WaitSent(std::chrono::seconds deadline) {
  const auto end = Clock::now() + deadline;
  while (!done_ && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (!done_) return false;
  if (thread_.joinable()) thread_.join();
  return sent_ == total_;
}

void Feeder::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  stop_ = false;
  done_ = false;
}

// ---------------------------------------------------------- child processes

std::map<std::string, ChildBody>& ChildBodies() {
  static std::map<std::string, ChildBody> bodies;
  return bodies;
}

ChildRegistration::ChildRegistration(const std::string& name, ChildBody body) {
  ChildBodies()[name] = std::move(body);
}

std::optional<int> RunChildIfAsked(int argc, char** argv) {
  if (argc < 3 || std::string(argv[1]) != "--soak-child") return std::nullopt;
  const auto it = ChildBodies().find(argv[2]);
  if (it == ChildBodies().end()) {
    std::fprintf(stderr, "no child body named %s\n", argv[2]);
    return 2;
  }
  std::vector<std::string> args(argv + 3, argv + argc);
  try {
    return it->second(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "child %s: %s\n", argv[2], e.what());
    return 3;
  }
}

namespace {

std::string SelfPath() { return fs::read_symlink("/proc/self/exe").string(); }

std::vector<std::string> ChildCommand(const std::string& name, const std::vector<std::string>& args,
                                      bool unprivileged) {
  std::vector<std::string> command;
  if (unprivileged) {
    command = {"setpriv", "--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNogroup),
               "--clear-groups", "--"};
  }
  command.push_back(SelfPath());
  command.push_back("--soak-child");
  command.push_back(name);
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

std::string ReadAll(int fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return out;
    }
  }
}

}  // namespace

ChildResult RunChild(const std::string& name, const std::vector<std::string>& args,
                     bool unprivileged) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
  pid_t pid = Spawn(ChildCommand(name, args, unprivileged), pipeFds[1]);
  ::close(pipeFds[1]);
  ChildResult result;
  if (pid <= 0) {
    ::close(pipeFds[0]);
    result.output = "could not start the child";
    return result;
  }
  result.output = ReadAll(pipeFds[0]);
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

RunningChild::RunningChild(const std::string& name, const std::vector<std::string>& args) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
  pid_ = Spawn(ChildCommand(name, args, false), pipeFds[1]);
  ::close(pipeFds[1]);
  out_ = pipeFds[0];
}

RunningChild::~RunningChild() {
  Stop();
  if (out_ >= 0) ::close(out_);
}

bool RunningChild::WaitForLine(const std::string& line, std::chrono::seconds deadline) {
  const auto end = Clock::now() + deadline;
  while (seen_.find(line + "\n") == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0 || out_ < 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[256];
    const ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen_.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

void RunningChild::Stop() { EndProcess(pid_); }

}  // namespace soak
