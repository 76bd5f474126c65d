// The command-line recorder against `cat` on the same kind of
// pseudo-terminal pair: throughput and CPU of a recording as fast as the
// terminal goes, resident memory over it, CPU per received megabyte at the
// pace of a 115200-baud line, and wake-ups while no byte arrives.
//
// The recorder is the installed program itself (tessrin-record), run as a
// child; its figures come from /proc and from its exit. Its port is linked
// into /dev, where the program opens ports, so this needs root.
//   BENCH_MIB (1024)  bytes per fast run   BENCH_ROUNDS (2)   rounds
//   BENCH_SECONDS (10) paced and idle runs BENCH_DIR          capture folder
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/bench_main.h"
#include "support/child_process.h"
#include "support/bench_rig.h"

#ifndef TESSRIN_RECORD_BINARY
#define TESSRIN_RECORD_BINARY "tessrin-record"  // as installed, from PATH
#endif

namespace {

using namespace bench;

std::size_t FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

// Nanoseconds on a CPU of every thread of `pid` (schedstat: fine-grained,
// unlike the clock ticks of /proc/PID/stat).
double CpuSecondsOf(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  double seconds = 0;
  if (DIR* dir = ::opendir(tasks.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
      unsigned long long ns = 0;
      if (in >> ns) seconds += static_cast<double>(ns) / 1e9;
    }
    ::closedir(dir);
  }
  return seconds;
}

// Voluntary and involuntary context switches of every thread of `pid`.
long long SwitchesOf(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  long long total = 0;
  if (DIR* dir = ::opendir(tasks.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream in(tasks + "/" + entry->d_name + "/status");
      std::string line;
      while (std::getline(in, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
            line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
          total += std::stoll(line.substr(line.find(':') + 1));
        }
      }
    }
    ::closedir(dir);
  }
  return total;
}

// A /proc/PID/status field in KiB (VmRSS, VmHWM).
long StatusKiB(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(line.find(':') + 1));
  }
  return 0;
}

// Starts `args` with its descriptor `childFd` writing to a new `path`.
pid_t SpawnWritingTo(const std::vector<std::string>& args, int childFd, const std::string& path) {
  const int fd = bench::CreateOutputFile(path);
  if (fd < 0) return -1;
  bench::SpawnOptions options;
  options.fds[childFd] = fd;
  const pid_t pid = bench::Spawn(args, options);
  ::close(fd);
  return pid;
}

// tessrin-record as a child, recording `port` into `target`.
class RecordProcess {
 public:
  RecordProcess(const std::string& port, const std::string& target, const std::string& log)
      : log_(log) {
    pid_ = SpawnWritingTo({TESSRIN_RECORD_BINARY, "--overwrite", port, target}, 2, log);
  }
  ~RecordProcess() { Stop(); }

  pid_t Pid() const { return pid_; }
  // Waits until the recording runs (it says so).
  bool Ready() {
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < end && pid_ > 0) {
      std::ifstream in(log_);
      std::stringstream text;
      text << in.rdbuf();
      if (text.str().find("recording") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // SIGINT, as Ctrl-C; the exit status.
  int Stop() {
    if (pid_ <= 0) return status_;
    ::kill(pid_, SIGINT);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
  }

 private:
  std::string log_;
  pid_t pid_ = -1;
  int status_ = -1;
};

// `cat <slave> > target` as a child whose pid is known (for /proc).
class CatProcess {
 public:
  CatProcess(const std::string& slave, const std::string& target)
      : pid_(SpawnWritingTo({"cat", slave}, 1, target)) {}
  ~CatProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

struct FastRun {
  double mbps = 0;
  double cpuSeconds = 0;
  long rssStartKiB = 0;
  long rssEarlyKiB = 0;
  long peakKiB = 0;
  long finalKiB = 0;
};

// Waits until `target` holds `total` bytes, noting the memory of `pid`.
template <typename Note>
void AwaitSize(const std::string& target, std::size_t total, Note note) {
  while (FileSize(target) < total) {
    note(FileSize(target));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

FastRun FastCat(const Folder& folder, const std::string& portName, std::size_t total) {
  PtyPort port("/dev", portName);
  const std::string target = folder / "cat.bin";
  CatProcess cat(port.SlavePath(), target);
  const double cpu0 = CpuSecondsOf(cat.Pid());
  const auto start = Clock::now();
  Writer writer(port.Master(), total);
  AwaitSize(target, total, [](std::size_t) {});
  const auto end = Clock::now();
  FastRun run;
  run.mbps = MegabytesPerSecond(total, end - start);
  run.cpuSeconds = CpuSecondsOf(cat.Pid()) - cpu0;
  writer.Wait();
  ::unlink(target.c_str());
  return run;
}

FastRun FastRecord(const Folder& folder, const std::string& portName, std::size_t total) {
  PtyPort port("/dev", portName);
  const std::string target = folder / "record.bin";
  RecordProcess record(portName, target, folder / "record.log");
  FastRun run;
  if (!record.Ready()) return run;
  const pid_t pid = record.Pid();
  run.rssStartKiB = StatusKiB(pid, "VmRSS:");
  const double cpu0 = CpuSecondsOf(pid);
  const auto start = Clock::now();
  Writer writer(port.Master(), total);
  AwaitSize(target, total, [&](std::size_t size) {
    if (run.rssEarlyKiB == 0 && size >= (64u << 20)) run.rssEarlyKiB = StatusKiB(pid, "VmRSS:");
  });
  const auto end = Clock::now();
  run.mbps = MegabytesPerSecond(total, end - start);
  run.cpuSeconds = CpuSecondsOf(pid) - cpu0;
  run.peakKiB = StatusKiB(pid, "VmHWM:");
  run.finalKiB = StatusKiB(pid, "VmRSS:");
  record.Stop();
  writer.Wait();
  ::unlink(target.c_str());
  return run;
}

// Feeds `fd` as a 115200-baud line reaches a USB adapter's reader: a
// 64-byte packet every 1/180 s (11,520 bytes a second), for `seconds`.
std::size_t FeedAtLineRate(int fd, int seconds) {
  const auto period = std::chrono::microseconds(1'000'000 / 180);
  const std::string packet(64, 'x');
  std::size_t sent = 0;
  auto next = Clock::now();
  const auto end = next + std::chrono::seconds(seconds);
  while (next < end) {
    const ssize_t n = ::write(fd, packet.data(), packet.size());
    if (n > 0) sent += static_cast<std::size_t>(n);
    next += period;
    std::this_thread::sleep_until(next);
  }
  return sent;
}

}  // namespace

int main() {
  const std::size_t mib = EnvSize("BENCH_MIB", 1024);
  const std::size_t total = mib << 20;
  const std::size_t rounds = std::max<std::size_t>(1, EnvSize("BENCH_ROUNDS", 2));
  const int seconds = static_cast<int>(std::max<std::size_t>(1, EnvSize("BENCH_SECONDS", 10)));
  if (::access("/dev", W_OK) != 0) {
    std::printf("recorder: skipped (its port is linked into /dev, which needs root)\n");
    return 0;
  }
  const std::string portName = "ttyBenchRecord" + std::to_string(::getpid());
  const double gib = static_cast<double>(total) / double(1u << 30);
  Folder folder;

  FastRun bestCat;
  FastRun bestRecord;
  for (std::size_t round = 0; round < rounds; ++round) {
    const FastRun cat = FastCat(folder, portName, total);
    std::fprintf(stderr, "round %zu: cat %.1f MB/s, %.2f CPU s\n", round + 1, cat.mbps,
                 cat.cpuSeconds);
    if (cat.mbps > bestCat.mbps) bestCat = cat;
    const FastRun record = FastRecord(folder, portName, total);
    if (record.mbps == 0) {
      std::fprintf(stderr, "round %zu: the recorder did not start\n", round + 1);
      return 1;
    }
    std::fprintf(stderr, "round %zu: tessrin-record %.1f MB/s, %.2f CPU s\n", round + 1,
                 record.mbps, record.cpuSeconds);
    if (record.mbps > bestRecord.mbps) bestRecord = record;
  }
  std::printf(
      "recorder_throughput_ratio %.2f (tessrin-record %.0f MB/s, cat %.0f MB/s; %zu MiB, best of "
      "%zu)\n",
      bestRecord.mbps / bestCat.mbps, bestRecord.mbps, bestCat.mbps, mib, rounds);
  std::printf("recorder_cpu_seconds_per_gib tessrin-record %.2f, cat %.2f (ratio %.1f)\n",
              bestRecord.cpuSeconds / gib, bestCat.cpuSeconds / gib,
              bestRecord.cpuSeconds / std::max(bestCat.cpuSeconds, 1e-3));
  std::printf(
      "recorder_resident_memory_mib at start %.1f, after 64 MiB %.1f, peak %.1f, final %.1f (%zu "
      "MiB recorded)\n",
      bestRecord.rssStartKiB / 1024.0, bestRecord.rssEarlyKiB / 1024.0, bestRecord.peakKiB / 1024.0,
      bestRecord.finalKiB / 1024.0, mib);

  // At the pace of a 115200-baud line, both side by side on ports of their own.
  {
    PtyPort catPort("/dev", portName + "c");
    PtyPort recordPort("/dev", portName + "r");
    CatProcess cat(catPort.SlavePath(), folder / "paced-cat.bin");
    RecordProcess record(portName + "r", folder / "paced-record.bin", folder / "paced.log");
    if (!record.Ready()) return 1;
    const double cat0 = CpuSecondsOf(cat.Pid());
    const double record0 = CpuSecondsOf(record.Pid());
    std::size_t catBytes = 0;
    std::thread catFeed([&] { catBytes = FeedAtLineRate(catPort.Master(), seconds); });
    const std::size_t recordBytes = FeedAtLineRate(recordPort.Master(), seconds);
    catFeed.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the last packets are taken
    const double catCpu = CpuSecondsOf(cat.Pid()) - cat0;
    const double recordCpu = CpuSecondsOf(record.Pid()) - record0;
    const double catMs = catCpu * 1e3 / (static_cast<double>(catBytes) / 1e6);
    const double recordMs = recordCpu * 1e3 / (static_cast<double>(recordBytes) / 1e6);
    std::printf(
        "recorder_cpu_ms_per_mb_at_115200 tessrin-record %.0f, cat %.0f (ratio %.1f; %d s, 64-byte "
        "packets at 180/s)\n",
        recordMs, catMs, recordMs / std::max(catMs, 1e-6), seconds);
  }

  // Idle: the port open, no byte for `seconds`.
  {
    PtyPort port("/dev", portName + "i");
    RecordProcess record(portName + "i", folder / "idle.bin", folder / "idle.log");
    if (!record.Ready()) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the start is over
    const long long before = SwitchesOf(record.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long long after = SwitchesOf(record.Pid());
    std::printf("recorder_idle_wakeups %lld in %d s (every thread of the process)\n",
                after - before, seconds);
  }
  return 0;
}
