// Cost per arrival: CPU per received MB, context switches per arrival (per
// thread), latency from the write into the pty master to the bytes in the
// capture file, and peak throughput, for the window in Qt, the command-line
// recorder and `cat`, each on a fresh pty pair of the same kind, in the same
// run. Every figure is also printed as a ratio to cat's. A fourth subject,
// the relay, is the floor of any design that reads on one thread and writes
// on another, as the window's hand-over to its GUI thread does.
//
// Paced rates: a feeder process writes one chunk per period on an absolute
// schedule (115200 Bd in 1-, 16- and 64-byte chunks, 3 MB/s in 512-byte
// chunks) and watches the capture file with inotify; an arrival's latency
// runs from just before its write to the moment the file holds it. Peak: a
// writer pushes BENCH_PEAK_MIB as fast as the pty takes it; the median of
// the rounds counts and every byte of the capture is compared.
//
// Rounds alternate the subjects, so a burst of load on the shared machine
// hits them alike. CPU and switches come from /proc (schedstat and status of
// every thread of the subject's process).
//   BENCH_PACED_SECONDS (3)  per run       BENCH_PACED_ROUNDS (3)
//   BENCH_PEAK_MIB (256)                   BENCH_PEAK_ROUNDS (5)
//   BENCH_SUBJECTS (cat,relay,window,recorder)   BENCH_RECORDER (the built binary)
//   BENCH_ONLY (all): one scenario, by a part of its name ("16-byte", "peak")
//   BENCH_SELF (/proc/self/exe): this program, for running it under valgrind
#include <QApplication>
#include <QEventLoop>
#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/bench_main.h"
#include "support/bench_rig.h"

extern char** environ;

namespace {

using namespace bench;
namespace fs = std::filesystem;

// ------------------------------------------------------------ the feeder

int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

// The feeder process: writes `arrivals` chunks of `chunk` bytes into fd 3
// (the pty master), one every `periodNs`, and records when the capture file
// `target` first holds each of them. Prints the latencies in microseconds,
// one per line, to `result`.
int Feed(const std::string& target, std::size_t chunk, int64_t periodNs, std::size_t arrivals,
         const std::string& result) {
  prctl(PR_SET_TIMERSLACK, 1UL);
  // The watcher wakes whenever the subject writes the file; left free, the
  // scheduler puts it on the subject's own core, where it preempts the
  // subject (a switch the subject would not make on its own). On a core of
  // their own, the feeder's threads wake at once without touching the
  // subject's (BENCH_FEEDER_ANYWHERE=1: left free).
  cpu_set_t allowed;
  if (std::getenv("BENCH_FEEDER_ANYWHERE") == nullptr &&
      sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 1) {
    int last = CPU_SETSIZE - 1;
    while (!CPU_ISSET(last, &allowed)) --last;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(last, &one);
    sched_setaffinity(0, sizeof one, &one);
  }
  const int master = 3;
  const int file = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  const int watch = inotify_init1(IN_CLOEXEC);
  if (file < 0 || watch < 0 || inotify_add_watch(watch, target.c_str(), IN_MODIFY) < 0) return 2;
  struct stat st {};
  ::fstat(file, &st);
  const std::size_t base = static_cast<std::size_t>(st.st_size);
  std::vector<std::atomic<int64_t>> written(arrivals);
  std::vector<int64_t> seen(arrivals, 0);
  std::atomic<std::size_t> sent{0};

  std::thread watcher([&] {
    std::size_t next = 0;
    alignas(inotify_event) char events[4096];
    const int64_t giveUp = NowNs() + periodNs * static_cast<int64_t>(arrivals) + 10'000'000'000;
    while (next < arrivals && NowNs() < giveUp) {
      pollfd p{watch, POLLIN, 0};
      if (::poll(&p, 1, 100) > 0 && ::read(watch, events, sizeof events) < 0 && errno != EINTR)
        break;
      const int64_t now = NowNs();
      if (::fstat(file, &st) != 0) break;
      const std::size_t have = static_cast<std::size_t>(st.st_size) - base;
      const std::size_t whole = std::min(have / chunk, sent.load());
      for (; next < whole; ++next) seen[next] = now;
    }
  });

  std::vector<uint8_t> bytes(chunk);
  const int64_t start = NowNs() + 1'000'000;
  for (std::size_t i = 0; i < arrivals; ++i) {
    const int64_t due = start + periodNs * static_cast<int64_t>(i);
    timespec ts{static_cast<time_t>(due / 1000000000), static_cast<long>(due % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {}
    for (std::size_t k = 0; k < chunk; ++k) bytes[k] = static_cast<uint8_t>(i * 31 + k);
    written[i].store(NowNs(), std::memory_order_relaxed);
    sent.store(i + 1);
    std::size_t done = 0;
    while (done < chunk) {
      const ssize_t w = ::write(master, bytes.data() + done, chunk - done);
      if (w > 0) {
        done += static_cast<std::size_t>(w);
      } else if (w < 0 && errno != EINTR) {
        return 3;
      }
    }
  }
  watcher.join();
  std::ofstream out(result);
  for (std::size_t i = 0; i < arrivals; ++i) {
    if (seen[i] != 0) out << static_cast<double>(seen[i] - written[i].load()) / 1000.0 << '\n';
  }
  return 0;
}

// ----------------------------------------------------- process readings

struct ThreadReading {
  std::string name;
  int64_t cpuNs = 0;
  long long switches = 0;     // voluntary and involuntary
  long long involuntary = 0;  // preempted: the machine's load more than ours
};
using ProcessReading = std::map<long, ThreadReading>;

ProcessReading ReadProcess(pid_t pid) {
  ProcessReading threads;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    ThreadReading t;
    std::ifstream comm(entry.path() / "comm");
    std::getline(comm, t.name);
    std::ifstream sched(entry.path() / "schedstat");
    sched >> t.cpuNs;
    std::ifstream status(entry.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      const bool involuntary = line.rfind("nonvoluntary_ctxt_switches:", 0) == 0;
      if (involuntary || line.rfind("voluntary_ctxt_switches:", 0) == 0) {
        const long long n = std::atoll(line.c_str() + line.find(':') + 1);
        t.switches += n;
        if (involuntary) t.involuntary += n;
      }
    }
    threads[std::atol(entry.path().filename().c_str())] = t;
  }
  return threads;
}

struct Cost {
  double cpuSeconds = 0;
  long long switches = 0;
  long long involuntary = 0;
  std::map<std::string, long long> switchesByThread;  // "name (tid)"
  std::map<std::string, double> cpuSecondsByThread;
};

Cost Difference(const ProcessReading& before, const ProcessReading& after, pid_t pid) {
  Cost cost;
  for (const auto& [tid, now] : after) {
    const auto then = before.find(tid);
    const ThreadReading zero;
    const ThreadReading& old = then == before.end() ? zero : then->second;
    cost.cpuSeconds += static_cast<double>(now.cpuNs - old.cpuNs) / 1e9;
    const long long s = now.switches - old.switches;
    cost.switches += s;
    cost.involuntary += now.involuntary - old.involuntary;
    if (s > 0) {
      const std::string who = tid == pid ? "main" : now.name + " " + std::to_string(tid);
      cost.switchesByThread[who] += s;
      cost.cpuSecondsByThread[who] += static_cast<double>(now.cpuNs - old.cpuNs) / 1e9;
    }
  }
  return cost;
}

// ------------------------------------------------------------- the relay

// The least a recorder pays that reads the line on one thread and writes the
// file on another, as the window does (its event thread hands each batch to
// the GUI thread and is held until it has been processed): the reader sleeps
// on the tty, reads, wakes the writer and sleeps again; the writer writes and
// sleeps. No queue, no component, no toolkit. Writes the tty `path` to
// standard output until the tty ends.
int Relay(const char* path) {
  const int tty = ::open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  const int poller = epoll_create1(EPOLL_CLOEXEC);
  const int handOver = eventfd(0, EFD_CLOEXEC);
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLET;
  if (tty < 0 || poller < 0 || handOver < 0 || epoll_ctl(poller, EPOLL_CTL_ADD, tty, &ev) != 0)
    return 2;
  static uint8_t buffer[65536];
  std::size_t length = 0;
  std::atomic<bool> written{true};  // the writer is done with the buffer
  std::thread writer([&] {
    for (uint64_t n = 0; ::read(handOver, &n, sizeof n) == sizeof n;) {
      if (length == 0) break;
      for (std::size_t done = 0; done < length;) {
        const ssize_t w = ::write(1, buffer + done, length - done);
        if (w <= 0) std::_Exit(3);
        done += static_cast<std::size_t>(w);
      }
      written.store(true, std::memory_order_release);
      written.notify_one();
    }
  });
  bool more = true;
  while (more) {
    epoll_event ready{};
    if (epoll_wait(poller, &ready, 1, -1) < 0 && errno != EINTR) break;
    written.wait(false, std::memory_order_acquire);
    // Edge-triggered: read until a short read says the tty is empty.
    for (;;) {
      const ssize_t r = ::read(tty, buffer, sizeof buffer);
      if (r < 0 && errno == EAGAIN) break;
      if (r <= 0) {
        more = false;
        break;
      }
      length = static_cast<std::size_t>(r);
      written.store(false, std::memory_order_relaxed);
      const uint64_t one = 1;
      if (::write(handOver, &one, sizeof one) != sizeof one) return 3;
      if (static_cast<std::size_t>(r) < sizeof buffer) break;
      written.wait(false, std::memory_order_acquire);
    }
  }
  written.wait(false, std::memory_order_acquire);
  length = 0;
  const uint64_t one = 1;
  (void)!::write(handOver, &one, sizeof one);
  writer.join();
  return 0;
}

// This program's path, for the feeder and the relay: /proc/self/exe, or
// BENCH_SELF where that is not it (under valgrind).
std::string SelfPath() {
  const char* self = std::getenv("BENCH_SELF");
  return self != nullptr && *self ? self : "/proc/self/exe";
}

// --------------------------------------------------------------- subjects

enum class Kind { Cat, Relay, Window, Recorder };
const char* KindName(Kind k) {
  switch (k) {
    case Kind::Cat:
      return "cat";
    case Kind::Relay:
      return "relay";
    case Kind::Window:
      return "window";
    case Kind::Recorder:
      return "recorder";
  }
  return "?";
}

pid_t Spawn(const std::vector<std::string>& args, int stdoutFd = -1, int fd3 = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  if (fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd3, 3);
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int Reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::size_t FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

// A name in /dev that no earlier run used.
std::string UniquePortName() {
  static int runs = 0;
  return "ttyArrivals" + std::to_string(::getpid()) + "n" + std::to_string(++runs);
}

// One recording of a fresh pty by one subject.
class Subject {
 public:
  Subject(Kind kind, const Folder& folder, const std::string& recorderPath)
      // The recorder opens ports in /dev only: its port is linked there.
      : kind_(kind),
        folder_(folder),
        port_(kind == Kind::Recorder ? "/dev" : folder.Path(),
              kind == Kind::Recorder ? UniquePortName() : "ttyArrivals"),
        target_(folder / (std::string(KindName(kind)) + ".bin")) {
    ::unlink(target_.c_str());
    if (kind == Kind::Window) {
      window_ =
          std::make_unique<QtRecorder>(folder.Path(), std::vector<std::string>{"ttyArrivals"});
      ok_ = window_->Start("ttyArrivals", target_);
      pid_ = ::getpid();
    } else {
      const int out = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (kind == Kind::Cat) {
        pid_ = Spawn({"cat", port_.SlavePath()}, out);
      } else if (kind == Kind::Relay) {
        pid_ = Spawn({SelfPath(), "--relay", port_.SlavePath()}, out);
      } else {
        pid_ = Spawn({recorderPath, "--quiet", "--overwrite", port_.Name(), target_});
      }
      ::close(out);
      ok_ = pid_ > 0;
    }
    // Warm-up: the subject has the port open (an open may flush what came
    // before it, so write until something arrives) and has written.
    static const char warm[64] = {};
    bool arrived = false;
    for (int i = 0; ok_ && !arrived && i < 100; ++i) {
      ok_ = ::write(port_.Master(), warm, sizeof warm) == sizeof warm;
      arrived = ok_ && WaitForSize(1, std::chrono::milliseconds(100));
    }
    // Then one more, so that nothing of the warm-up is still on its way.
    const std::size_t settled = FileSize(target_) + sizeof warm;
    ok_ = arrived && ::write(port_.Master(), warm, sizeof warm) == sizeof warm &&
          WaitForSize(settled, std::chrono::milliseconds(10000)) && FileSize(target_) == settled;
  }

  ~Subject() {
    if (window_) {
      window_->Stop();
    } else if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      Reap(pid_);
    }
  }

  bool ok() const { return ok_; }
  pid_t pid() const { return pid_; }
  int master() const { return port_.Master(); }
  const std::string& target() const { return target_; }

  // Runs whatever the subject needs (the window's event loop) until the
  // process `child` has ended; its exit status.
  int WaitFor(pid_t child, int childPipe) {
    if (window_) {
      QEventLoop loop;
      QSocketNotifier notifier(childPipe, QSocketNotifier::Read);
      QObject::connect(&notifier, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
      loop.exec();
    }
    return Reap(child);
  }

  // Until the capture holds `size` bytes or `limit` passed.
  bool WaitForSize(std::size_t size, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    if (window_) {
      bool met = false;
      while (!met && Clock::now() < deadline) {
        met = window_->RunUntil([&] { return FileSize(target_) >= size; }, std::chrono::seconds(1),
                                1);
      }
      return met;
    }
    while (FileSize(target_) < size) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
  }

 private:
  Kind kind_;
  const Folder& folder_;
  PtyPort port_;
  std::string target_;
  std::unique_ptr<QtRecorder> window_;
  pid_t pid_ = -1;
  bool ok_ = false;
};

// ---------------------------------------------------------------- runs

struct Scenario {
  std::string name;
  std::size_t chunk;
  double bytesPerSecond;
};

struct PacedRun {
  double cpuSecondsPerMB = 0;
  double switchesPerArrival = 0;
  double involuntaryPerArrival = 0;
  std::map<std::string, double> perThread;     // switches per arrival
  std::map<std::string, double> cpuPerThread;  // CPU microseconds per arrival
  std::vector<double> latencies;
  bool ok = false;
};

PacedRun RunPaced(Kind kind, const Scenario& s, double seconds, const Folder& folder,
                  const std::string& recorder) {
  PacedRun run;
  Subject subject(kind, folder, recorder);
  if (!subject.ok()) return run;
  const int64_t periodNs =
      static_cast<int64_t>(1e9 * static_cast<double>(s.chunk) / s.bytesPerSecond);
  const auto arrivals = static_cast<std::size_t>(seconds * 1e9 / static_cast<double>(periodNs));
  const std::string result = folder / "latencies.txt";
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return run;
  const ProcessReading before = ReadProcess(subject.pid());
  const pid_t feeder = Spawn({SelfPath(), "--feed", subject.target(), std::to_string(s.chunk),
                              std::to_string(periodNs), std::to_string(arrivals), result},
                             pipeFds[1], subject.master());
  ::close(pipeFds[1]);
  const int status = feeder > 0 ? subject.WaitFor(feeder, pipeFds[0]) : -1;
  const ProcessReading after = ReadProcess(subject.pid());
  ::close(pipeFds[0]);
  if (status != 0) {
    std::fprintf(stderr, "%s: the feeder failed (%d)\n", KindName(kind), status);
    return run;
  }
  std::ifstream in(result);
  for (double v; in >> v;) run.latencies.push_back(v);
  if (run.latencies.size() < arrivals) {
    std::fprintf(stderr, "%s, %s: %zu of %zu arrivals reached the file\n", KindName(kind),
                 s.name.c_str(), run.latencies.size(), arrivals);
    return run;
  }
  const Cost cost = Difference(before, after, subject.pid());
  const double mb = static_cast<double>(arrivals * s.chunk) / 1e6;
  run.cpuSecondsPerMB = cost.cpuSeconds / mb;
  run.switchesPerArrival = static_cast<double>(cost.switches) / static_cast<double>(arrivals);
  run.involuntaryPerArrival = static_cast<double>(cost.involuntary) / static_cast<double>(arrivals);
  for (const auto& [who, n] : cost.switchesByThread)
    run.perThread[who] = static_cast<double>(n) / static_cast<double>(arrivals);
  for (const auto& [who, c] : cost.cpuSecondsByThread)
    run.cpuPerThread[who] = c * 1e6 / static_cast<double>(arrivals);
  run.ok = true;
  return run;
}

// The writer's bytes (bench_rig's Writer): 1 MiB from mt19937_64(42), repeated.
const std::vector<uint8_t>& WriterPattern() {
  static const std::vector<uint8_t> pattern = [] {
    std::vector<uint8_t> bytes(1 << 20);
    std::mt19937_64 random(42);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
  }();
  return pattern;
}

bool SameAsWriter(const std::string& path, std::size_t total) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t>& pattern = WriterPattern();
  std::vector<uint8_t> block(pattern.size());
  std::size_t done = 0;
  while (done < total) {
    const std::size_t n = std::min(block.size(), total - done);
    in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(n));
    if (static_cast<std::size_t>(in.gcount()) != n) return false;
    if (std::memcmp(block.data(), pattern.data(), n) != 0)
      return false;  // done is a multiple of 1 MiB
    done += n;
  }
  return in.peek() == std::char_traits<char>::eof();
}

struct PeakRun {
  double mbps = 0;
  double cpuSecondsPerMB = 0;
  double switchesPerMB = 0;
  bool identical = false;
  bool ok = false;
};

PeakRun RunPeak(Kind kind, std::size_t total, const Folder& folder, const std::string& recorder) {
  PeakRun run;
  Subject subject(kind, folder, recorder);
  if (!subject.ok()) return run;
  // The warm-up's bytes are not the writer's: start the capture afresh.
  const std::size_t base = FileSize(subject.target());
  const ProcessReading before = ReadProcess(subject.pid());
  const auto start = Clock::now();
  Writer writer(subject.master(), total);
  if (!subject.WaitForSize(base + total, std::chrono::milliseconds(600000))) return run;
  const auto end = Clock::now();
  const ProcessReading after = ReadProcess(subject.pid());
  writer.Wait();
  const Cost cost = Difference(before, after, subject.pid());
  run.mbps = MegabytesPerSecond(total, end - start);
  run.cpuSecondsPerMB = cost.cpuSeconds / (static_cast<double>(total) / 1e6);
  run.switchesPerMB = static_cast<double>(cost.switches) / (static_cast<double>(total) / 1e6);
  // Compare what follows the warm-up.
  const std::string rest = folder / "rest.bin";
  {
    std::ifstream in(subject.target(), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(base));
    std::ofstream out(rest, std::ios::binary);
    out << in.rdbuf();
  }
  run.identical = FileSize(subject.target()) == base + total && SameAsWriter(rest, total);
  ::unlink(rest.c_str());
  run.ok = true;
  return run;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double EnvDouble(const char* name, double fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v ? std::strtod(v, nullptr) : fallback;
}

std::string DefaultRecorder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return (self.parent_path().parent_path() / "recorder" / "tessrin-record").string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--relay") return Relay(argv[2]);
  if (argc == 7 && std::string(argv[1]) == "--feed") {
    return Feed(argv[2], std::strtoull(argv[3], nullptr, 10), std::strtoll(argv[4], nullptr, 10),
                std::strtoull(argv[5], nullptr, 10), argv[6]);
  }
  PrepareQtEnvironment();
  QApplication application(argc, argv);
  const double seconds = EnvDouble("BENCH_PACED_SECONDS", 3);
  const std::size_t pacedRounds = std::max<std::size_t>(1, EnvSize("BENCH_PACED_ROUNDS", 3));
  const std::size_t peakMib = EnvSize("BENCH_PEAK_MIB", 256);
  const std::size_t peakRounds = std::max<std::size_t>(1, EnvSize("BENCH_PEAK_ROUNDS", 5));
  const char* recorderEnv = std::getenv("BENCH_RECORDER");
  const std::string recorder =
      recorderEnv != nullptr && *recorderEnv ? recorderEnv : DefaultRecorder();
  const char* subjectsEnv = std::getenv("BENCH_SUBJECTS");
  const std::string wanted =
      subjectsEnv != nullptr && *subjectsEnv ? subjectsEnv : "cat,relay,window,recorder";
  std::vector<Kind> kinds;
  for (Kind k : {Kind::Cat, Kind::Relay, Kind::Window, Kind::Recorder}) {
    if (wanted.find(KindName(k)) == std::string::npos) continue;
    if (k == Kind::Recorder && ::access(recorder.c_str(), X_OK) != 0) {
      std::fprintf(stderr, "no recorder at %s: left out\n", recorder.c_str());
      continue;
    }
    if (k == Kind::Recorder && ::access("/dev", W_OK) != 0) {
      std::fprintf(stderr, "the recorder's port is linked into /dev, which needs root: left out\n");
      continue;
    }
    kinds.push_back(k);
  }
  Folder folder;

  const std::vector<Scenario> scenarios = {
      {"115200 Bd, 1-byte", 1, 11520},
      {"115200 Bd, 16-byte", 16, 11520},
      {"115200 Bd, 64-byte", 64, 11520},
      {"3 MB/s, 512-byte", 512, 3e6},
  };
  std::printf("%-20s %-8s %9s %6s %8s %7s %7s %6s %7s\n", "arrivals", "who", "cpu ms/MB", "x cat",
              "sw/arr", "p50 us", "p99 us", "x cat", "p99.9");
  const char* onlyEnv = std::getenv("BENCH_ONLY");  // a part of a scenario's name, or "peak"
  const std::string only = onlyEnv != nullptr ? onlyEnv : "";
  for (const Scenario& s : scenarios) {
    if (!only.empty() && s.name.find(only) == std::string::npos) continue;
    std::map<Kind, std::vector<PacedRun>> runs;
    for (std::size_t round = 0; round < pacedRounds; ++round) {
      for (Kind k : kinds) {
        PacedRun run = RunPaced(k, s, seconds, folder, recorder);
        if (run.ok) runs[k].push_back(std::move(run));
      }
    }
    std::map<Kind, double> cpu, p99;
    for (Kind k : kinds) {
      std::vector<double> cpus, sw, invol, all;
      std::map<std::string, std::vector<double>> threads, threadCpu;
      for (const PacedRun& r : runs[k]) {
        cpus.push_back(r.cpuSecondsPerMB);
        sw.push_back(r.switchesPerArrival);
        invol.push_back(r.involuntaryPerArrival);
        all.insert(all.end(), r.latencies.begin(), r.latencies.end());
        // Thread ids differ between runs: keep the names.
        std::map<std::string, double> byName;
        for (const auto& [who, v] : r.perThread) byName[who.substr(0, who.rfind(' '))] += v;
        for (const auto& [who, v] : byName) threads[who].push_back(v);
        std::map<std::string, double> cpuByName;
        for (const auto& [who, v] : r.cpuPerThread) cpuByName[who.substr(0, who.rfind(' '))] += v;
        for (const auto& [who, v] : cpuByName) threadCpu[who].push_back(v);
      }
      if (runs[k].empty()) {
        std::printf("%-20s %-8s no run finished\n", s.name.c_str(), KindName(k));
        continue;
      }
      cpu[k] = Median(cpus) * 1e3;
      p99[k] = Percentile(all, 99);
      const double c = cpu.count(Kind::Cat) ? cpu[Kind::Cat] : 0,
                   l = p99.count(Kind::Cat) ? p99[Kind::Cat] : 0;
      std::printf("%-20s %-8s %9.1f %6.2f %8.2f %7.0f %7.0f %6.2f %7.0f\n", s.name.c_str(),
                  KindName(k), cpu[k], c > 0 ? cpu[k] / c : 0, Median(sw), Percentile(all, 50),
                  p99[k], l > 0 ? p99[k] / l : 0, Percentile(all, 99.9));
      std::string detail;
      for (const auto& [who, v] : threads) {
        char part[128];
        std::snprintf(part, sizeof part, "%s%s %.2f (%.0f us cpu)", detail.empty() ? "" : ", ",
                      who.c_str(), Median(v), Median(threadCpu[who]));
        detail += part;
      }
      std::printf(
          "%-20s %-8s   switches per arrival by thread (cpu per arrival): %s; of all, preempted "
          "%.2f\n",
          "", "", detail.c_str(), Median(invol));
      std::fflush(stdout);
    }
  }

  std::map<Kind, std::vector<PeakRun>> peaks;
  if (!only.empty() && only != "peak") return 0;
  for (std::size_t round = 0; round < peakRounds; ++round) {
    for (Kind k : kinds) {
      PeakRun run = RunPeak(k, peakMib << 20, folder, recorder);
      std::fprintf(stderr, "peak round %zu %s: %.0f MB/s%s\n", round + 1, KindName(k), run.mbps,
                   run.ok && !run.identical ? " (bytes differ)" : "");
      if (run.ok) peaks[k].push_back(run);
    }
  }
  double catPeak = 0;
  for (Kind k : kinds) {
    std::vector<double> mbps, cpus, sw;
    bool identical = !peaks[k].empty();
    for (const PeakRun& r : peaks[k]) {
      mbps.push_back(r.mbps);
      cpus.push_back(r.cpuSecondsPerMB);
      sw.push_back(r.switchesPerMB);
      identical = identical && r.identical;
    }
    const double m = Median(mbps);
    if (k == Kind::Cat) catPeak = m;
    std::printf(
        "peak %-15s %-8s %7.0f MB/s %5.2f x cat, %6.2f cpu ms/MB, %6.1f switches/MB, bytes %s "
        "(median of %zu)\n",
        (std::to_string(peakMib) + " MiB").c_str(), KindName(k), m, catPeak > 0 ? m / catPeak : 0,
        Median(cpus) * 1e3, Median(sw), identical ? "identical" : "DIFFER", peaks[k].size());
  }
  return 0;
}
