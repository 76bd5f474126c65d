// What the soak and fault tests share: real temporary folders, virtual ports
// made by socat, a feeder that pushes a reproducible byte stream into the far
// end as fast as it can, a streaming SHA-256, and child processes (other
// users, other lock holders) started from this very test binary.
#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cport/port_list.h"
#include "platform/linux/linux_file_system.h"

namespace soak {

using Clock = std::chrono::steady_clock;

// ------------------------------------------------------------------ hashing

// SHA-256 (FIPS 180-4), fed in pieces of any size.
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

// A reproducible stream of pseudo-random bytes (xorshift64*).
class ByteStream {
 public:
  explicit ByteStream(uint64_t seed) : state_(seed | 1) {}
  void Fill(uint8_t* out, std::size_t size);

 private:
  uint64_t state_;
};

std::string RandomBytes(std::size_t size, uint64_t seed);

// ------------------------------------------------------------- file system

// A fresh folder under the temporary folder, removed with everything in it
// (write permissions restored first).
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::string& contents);
// -1 when the file does not exist.
long long FileSize(const std::string& path);

// The real file system, except that the executable seems to lie in a folder
// of the test's own, so the settings file goes there.
class ProgramFolderFileSystem : public app::posix::LinuxFileSystem {
 public:
  explicit ProgramFolderFileSystem(std::string programFolder)
      : executable_(std::move(programFolder) + "/tessrin") {}
  std::string ExecutablePath() override { return executable_; }

 private:
  std::string executable_;
};

// The installed ports, as the test chooses them.
using FixedPortList = cport::NamedPortListSource;

// ------------------------------------------------------------ virtual ports

// Two linked pseudo-terminals made by socat, both linked into `folder`: the
// port (folder/<portName>, opened by the window) and the far end (fed by
// the test). Ended and unlinked with the object.
class VirtualPort {
 public:
  VirtualPort(const std::string& folder, const std::string& portName);
  ~VirtualPort();
  VirtualPort(const VirtualPort&) = delete;
  VirtualPort& operator=(const VirtualPort&) = delete;

  bool Ready() const;
  const std::string& PortPath() const { return portLink_; }
  const std::string& FarPath() const { return farLink_; }
  // Ends socat: both terminals hang up, as an unplugged adapter's would.
  void Kill();

 private:
  std::string portLink_;
  std::string farLink_;
  pid_t pid_ = -1;
};

// Writes into the far end of a virtual port from a thread of its own, as
// fast as the port takes it, and hashes what it wrote. A far end that nobody
// drains any more is given up at Stop.
class Feeder {
 public:
  explicit Feeder(const std::string& farPath);
  ~Feeder();
  Feeder(const Feeder&) = delete;
  Feeder& operator=(const Feeder&) = delete;
  bool Ok() const { return fd_ >= 0; }

  // Starts sending `size` bytes of ByteStream(seed).
  void SendStream(std::size_t size, uint64_t seed);
  // Starts sending exactly these bytes.
  void Send(std::string bytes);
  bool WaitSent(std::chrono::seconds deadline);
  void Stop();
  std::size_t Sent() const { return sent_; }
  // Of everything sent; valid once WaitSent succeeded or Stop returned.
  std::string HexDigest() const { return digest_; }

 private:
  void Run(const std::function<void(uint8_t*, std::size_t)>& produce, std::size_t size);
  int fd_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::atomic<std::size_t> sent_{0};
  std::size_t total_ = 0;
  std::string digest_;
};

// ---------------------------------------------------------- child processes

// Named bodies that the test binary runs in a child of its own
// (`<binary> --soak-child <name> <args...>`); each returns the exit code.
using ChildBody = std::function<int(const std::vector<std::string>& args)>;
std::map<std::string, ChildBody>& ChildBodies();
struct ChildRegistration {
  ChildRegistration(const std::string& name, ChildBody body);
};

// For main(): runs the child body that argv asks for, if it asks for one.
std::optional<int> RunChildIfAsked(int argc, char** argv);

// The user and group that the unprivileged children run as.
inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNogroup = 65534;

struct ChildResult {
  int exitCode = -1;  // -1: did not end normally
  std::string output;  // stdout and stderr together
};

// Runs a child body to its end; as `nobody` when `unprivileged`.
ChildResult RunChild(const std::string& name, const std::vector<std::string>& args,
                     bool unprivileged);

// A child that keeps running until Stop: its stdout can be waited for.
class RunningChild {
 public:
  RunningChild(const std::string& name, const std::vector<std::string>& args);
  ~RunningChild();
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;
  // Waits until the child has written `line` (a whole line) to stdout.
  bool WaitForLine(const std::string& line, std::chrono::seconds deadline);
  void Stop();

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string seen_;
};

}  // namespace soak
