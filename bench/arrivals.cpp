// Cost per arrival of the programs a user would record a serial line with,
// side by side: the real `tessrin` window (the built program, started as a
// user starts it, on a virtual X display with Qt's xcb platform, its
// "Start" pressed with a click), `tessrin-record`, `cat`, picocom and tio
// when installed, and the relay, the floor of any design that reads on one
// thread and writes on another, as the window's hand-over to its GUI thread
// does. Each subject records a fresh pty pair of its own.
//
// Paced rates: a feeder process writes one chunk per period on an absolute
// schedule (115200 Bd in 1-, 16- and 64-byte chunks, 1 and 3 MB/s in
// 512-byte chunks) and watches the capture file with inotify; an arrival's
// latency runs from just before its write to the moment the file holds it.
// Peak: a writer pushes BENCH_PEAK_MIB as fast as the pty takes it. Every
// capture is compared byte for byte with what was sent, in every round.
//
// The shared machine's load comes and goes: the subjects take turns within a
// round, in the reverse order every other round, and each figure is a ratio
// to cat's in the same round (min/median/max over the rounds). CPU and
// switches come from /proc (schedstat and status of every thread of the
// subject and of every process it started); the X server's CPU is printed
// apart. After the rounds, one counted run per subject (strace -f -c on
// every thread) gives its system calls per arrival by name.
//   BENCH_PACED_SECONDS (3)  per run       BENCH_PACED_ROUNDS (3)
//   BENCH_PEAK_MIB (256)                   BENCH_PEAK_ROUNDS (5)
//   BENCH_COUNTED_SECONDS (1; 0: no counted runs)
//   BENCH_SUBJECTS (cat,relay,window,recorder,picocom,tio)
//   BENCH_RECORDER, BENCH_WINDOW (the built programs)
//   BENCH_BASELINE: another build of tessrin, measured beside the window
//   BENCH_ONLY (all): one scenario, by a part of its name ("16-byte", "peak")
//   BENCH_SELF (/proc/self/exe): this program, for running it under valgrind
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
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
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/bench_main.h"
#include "support/bench_rig.h"
#include "support/child_process.h"
#include "support/process_tree.h"
#include "support/syscall_count.h"
#include "support/virtual_display.h"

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
    const int64_t giveUp = NowNs() + periodNs * static_cast<int64_t>(arrivals) + 3'000'000'000;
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

// ------------------------------------------------------------- the relay

// The least a recorder pays that reads the line on one thread and writes the
// file on another, as the window does (its event thread hands each batch to
// the GUI thread and is held until it has been processed): the reader sleeps
// on the tty, reads, wakes the writer and sleeps again; the writer writes and
// sleeps. No queue, no component, no toolkit. Writes the tty `path` to
// standard output until the tty ends.
int Relay(const char* path) {
  prctl(PR_SET_NAME, "relay reader");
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
    prctl(PR_SET_NAME, "relay writer");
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

// Baseline: a second window, another build of it (BENCH_BASELINE), in the
// same rounds: what a change to the window gains, under the same load.
enum class Kind { Cat, Relay, Window, Baseline, Recorder, Picocom, Tio };
constexpr Kind kAllKinds[] = {Kind::Cat,      Kind::Relay,   Kind::Window, Kind::Baseline,
                              Kind::Recorder, Kind::Picocom, Kind::Tio};

bool IsWindow(Kind k) { return k == Kind::Window || k == Kind::Baseline; }

const char* KindName(Kind k) {
  switch (k) {
    case Kind::Cat:
      return "cat";
    case Kind::Relay:
      return "relay";
    case Kind::Window:
      return "window";
    case Kind::Baseline:
      return "baseline";
    case Kind::Recorder:
      return "recorder";
    case Kind::Picocom:
      return "picocom";
    case Kind::Tio:
      return "tio";
  }
  return "?";
}

std::size_t FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// A name in /dev that no earlier run used.
std::string UniquePortName() {
  static int runs = 0;
  return "ttyArrivals" + std::to_string(::getpid()) + "n" + std::to_string(++runs);
}

// What the subjects run on.
struct Setup {
  std::string recorder;  // tessrin-record
  // Per window: a copy of tessrin with its settings file beside it.
  std::map<Kind, std::string> windowFolders;
  std::string runtimeFolder;
  const VirtualDisplay* display = nullptr;
};

// The window's button "Start" (and "Stop"): its middle, in the client area.
constexpr int kStartX = 312, kStartY = 96;

// One recording of a fresh pty by one subject, from its start to its end.
class Subject {
 public:
  Subject(Kind kind, const Folder& folder, const Setup& setup)
      // The window and the recorder list or open ports in /dev only.
      : port_(IsWindow(kind) || kind == Kind::Recorder ? "/dev" : folder.Path(), UniquePortName()),
        target_(folder / (std::string(KindName(kind)) + ".bin")) {
    ::unlink(target_.c_str());
    null_ = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    SpawnOptions options;
    options.fds = {{0, null_}, {1, null_}, {2, null_}};
    const int out = CreateOutputFile(target_);
    switch (kind) {
      case Kind::Cat:
        options.fds[1] = out;
        pid_ = Spawn({"cat", port_.SlavePath()}, options);
        break;
      case Kind::Relay:
        options.fds[1] = out;
        pid_ = Spawn({SelfPath(), "--relay", port_.SlavePath()}, options);
        break;
      case Kind::Recorder:
        pid_ = Spawn({setup.recorder, "--quiet", "--overwrite", port_.Name(), target_}, options);
        break;
      case Kind::Picocom: {
        // Its commands come from standard input: a pipe that stays open.
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
          keyboard_ = fds[1];
          options.fds[0] = fds[0];
          options.fds[1] = out;
          pid_ =
              Spawn({"picocom", "--quiet", "--nolock", "-b", "115200", port_.SlavePath()}, options);
          ::close(fds[0]);
        }
        break;
      }
      case Kind::Tio: {
        // It needs a terminal: a pty of its own, whose output nobody reads
        // (what it shows goes to /dev/null); it records through its log.
        int terminal = -1;
        if (::openpty(&terminalMaster_, &terminal, nullptr, nullptr, nullptr) == 0) {
          ::fcntl(terminalMaster_, F_SETFD, FD_CLOEXEC);
          ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
          options.fds[0] = terminal;
          ::close(out);
          ::unlink(target_.c_str());
          pid_ = Spawn(
              {"tio", "--mute", "--log", "--log-file", target_, "-b", "115200", port_.SlavePath()},
              options);
          ::close(terminal);
          // Its log appears once it has the port open.
          WaitFor([&] { return Exists(target_); }, 10000);
        }
        break;
      }
      case Kind::Window:
      case Kind::Baseline:
        ::close(out);
        ::unlink(target_.c_str());
        StartWindow(setup, setup.windowFolders.at(kind));
        break;
    }
    if (!IsWindow(kind) && kind != Kind::Tio) ::close(out);
    ok_ = pid_ > 0 && Exists(target_);
    // Warm-up: the subject has the port open (an open may flush what came
    // before it, so write until something arrives) and has written. Line
    // ends, for the subjects that write their file a line at a time.
    static const std::string warm(64, '\n');
    bool arrived = false;
    for (int i = 0; ok_ && !arrived && i < 100; ++i) {
      ok_ = ::write(port_.Master(), warm.data(), warm.size()) == ssize_t(warm.size());
      arrived = ok_ && WaitFor([&] { return FileSize(target_) > 0; }, 100);
    }
    // Then one more, so that nothing of the warm-up is still on its way.
    const std::size_t settled = FileSize(target_) + warm.size();
    ok_ = arrived && ::write(port_.Master(), warm.data(), warm.size()) == ssize_t(warm.size()) &&
          WaitFor([&] { return FileSize(target_) >= settled; }, 10000) &&
          FileSize(target_) == settled;
    if (!ok_) std::fprintf(stderr, "%s: did not start recording\n", KindName(kind));
  }

  ~Subject() {
    Stop(pid_);
    for (int fd : {null_, keyboard_, terminalMaster_}) {
      if (fd >= 0) ::close(fd);
    }
  }

  bool ok() const { return ok_; }
  pid_t pid() const { return pid_; }
  int master() const { return port_.Master(); }
  const std::string& target() const { return target_; }

  // Until the capture holds `size` bytes, or it has not grown for 5 s (a
  // subject that keeps bytes back); false then. `reached`: the time it grew
  // to its last size.
  bool WaitForSize(std::size_t size, Clock::time_point& reached) {
    std::size_t last = FileSize(target_);
    reached = Clock::now();
    while (last < size) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      const std::size_t now = FileSize(target_);
      if (now != last) {
        last = now;
        reached = Clock::now();
      } else if (Clock::now() - reached > std::chrono::seconds(5)) {
        return false;
      }
    }
    return true;
  }

 private:
  // Until `done` holds or `ms` passed.
  template <typename Done>
  static bool WaitFor(Done done, int ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
  }

  // As a user does: the settings name the port and the file, the program
  // starts on the display, and "Start" is clicked once the window shows.
  void StartWindow(const Setup& setup, const std::string& programFolder) {
    {
      std::ofstream ini(programFolder + "/Tessrin.ini", std::ios::binary);
      ini << "[General]\r\nPort=" << port_.Name() << "\r\nBaudrate=115200\r\nFilename=" << target_
          << "\r\n";
    }
    SpawnOptions options;
    options.fds = {{0, null_}, {1, null_}, {2, null_}};
    options.env = {{"DISPLAY", setup.display->Name()},
                   {"QT_QPA_PLATFORM", "xcb"},
                   {"XDG_RUNTIME_DIR", setup.runtimeFolder}};
    pid_ = Spawn({programFolder + "/tessrin"}, options);
    if (pid_ <= 0) return;
    const std::string window = setup.display->FindWindow(pid_, "Tessrin");
    if (window.empty()) return;
    // A click before the window takes input is lost: click again until the
    // recording has made its file (a second click on a running one would
    // stop it, so never while the file is there).
    for (int i = 0; i < 20 && !Exists(target_); ++i) {
      setup.display->Click(window, kStartX, kStartY);
      WaitFor([&] { return Exists(target_); }, 1000);
    }
  }

  PtyPort port_;
  std::string target_;
  pid_t pid_ = -1;
  int null_ = -1;
  int keyboard_ = -1;        // picocom's standard input
  int terminalMaster_ = -1;  // tio's terminal
  bool ok_ = false;
};

// What a capture holds after `base` against what was sent: "identical",
// "N bytes short", or where it first differs.
template <typename Expected>
std::string CompareCapture(const std::string& path, std::size_t base, std::size_t total,
                           Expected expected) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(base));
  std::vector<char> block(1 << 20);
  std::size_t done = 0;
  while (done < total) {
    in.read(block.data(), static_cast<std::streamsize>(std::min(block.size(), total - done)));
    const auto n = static_cast<std::size_t>(in.gcount());
    if (n == 0) break;
    for (std::size_t i = 0; i < n; ++i) {
      if (static_cast<uint8_t>(block[i]) != expected(done + i))
        return "DIFFER at byte " + std::to_string(done + i);
    }
    done += n;
  }
  if (done < total) return std::to_string(total - done) + " bytes SHORT";
  if (in.peek() != std::char_traits<char>::eof()) return "LONGER";
  return "identical";
}

// ---------------------------------------------------------------- runs

struct Scenario {
  std::string name;
  std::size_t chunk;
  double bytesPerSecond;
};

struct PacedRun {
  bool ok = false;
  double cpuMsPerMB = 0;
  double xMsPerMB = 0;  // the X server's
  double switchesPerArrival = 0;
  double involuntaryPerArrival = 0;
  std::map<std::string, double> cpuUsByThread;  // per arrival
  std::map<std::string, double> switchesByThread;
  std::map<std::string, double> callsPerArrival;  // the counted run's
  std::vector<double> latencies;
  std::string bytes;
};

PacedRun RunPaced(Kind kind, const Scenario& s, double seconds, const Folder& folder,
                  const Setup& setup, bool counted) {
  PacedRun run;
  Subject subject(kind, folder, setup);
  if (!subject.ok()) return run;
  const int64_t periodNs =
      static_cast<int64_t>(1e9 * static_cast<double>(s.chunk) / s.bytesPerSecond);
  const auto arrivals = static_cast<std::size_t>(seconds * 1e9 / static_cast<double>(periodNs));
  const std::string result = folder / "latencies.txt";
  const std::size_t base = FileSize(subject.target());
  std::optional<SyscallCount> calls;
  if (counted) {
    calls.emplace(subject.pid(), folder / "syscalls.txt");
    if (!calls->Ok()) {
      std::fprintf(stderr, "%s: strace did not attach\n", KindName(kind));
      return run;
    }
  }
  const pid_t xServer = IsWindow(kind) ? setup.display->Pid() : -1;
  const TreeReading before = ReadTree(subject.pid());
  const TreeReading xBefore = xServer > 0 ? ReadTree(xServer) : TreeReading{};
  SpawnOptions options;
  options.fds = {{3, subject.master()}};
  options.ownGroup = false;
  const pid_t feeder = Spawn({SelfPath(), "--feed", subject.target(), std::to_string(s.chunk),
                              std::to_string(periodNs), std::to_string(arrivals), result},
                             options);
  const int status = feeder > 0 ? Reap(feeder) : -1;
  const TreeReading after = ReadTree(subject.pid());
  const TreeReading xAfter = xServer > 0 ? ReadTree(xServer) : TreeReading{};
  if (calls) {
    for (const auto& [name, n] : calls->Finish())
      run.callsPerArrival[name] = static_cast<double>(n) / static_cast<double>(arrivals);
  }
  if (status != 0) {
    std::fprintf(stderr, "%s: the feeder failed (%d)\n", KindName(kind), status);
    return run;
  }
  std::ifstream in(result);
  for (double v; in >> v;) run.latencies.push_back(v);
  const std::size_t chunk = s.chunk;
  run.bytes = CompareCapture(subject.target(), base, arrivals * chunk, [chunk](std::size_t at) {
    return static_cast<uint8_t>((at / chunk) * 31 + at % chunk);
  });
  const TreeCost cost = Difference(before, after);
  const double mb = static_cast<double>(arrivals * s.chunk) / 1e6;
  const auto perArrival = [&](double v) { return v / static_cast<double>(arrivals); };
  run.cpuMsPerMB = cost.cpuSeconds * 1e3 / mb;
  run.xMsPerMB = Difference(xBefore, xAfter).cpuSeconds * 1e3 / mb;
  run.switchesPerArrival = perArrival(static_cast<double>(cost.switches));
  run.involuntaryPerArrival = perArrival(static_cast<double>(cost.involuntary));
  for (const auto& [who, c] : cost.cpuSecondsByThread) run.cpuUsByThread[who] = perArrival(c * 1e6);
  for (const auto& [who, n] : cost.switchesByThread)
    run.switchesByThread[who] = perArrival(static_cast<double>(n));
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

struct PeakRun {
  bool ok = false;
  double mbps = 0;
  double cpuMsPerMB = 0;
  double xMsPerMB = 0;
  std::string bytes;
};

PeakRun RunPeak(Kind kind, std::size_t total, const Folder& folder, const Setup& setup) {
  PeakRun run;
  Subject subject(kind, folder, setup);
  if (!subject.ok()) return run;
  // The warm-up's bytes are not the writer's: compare what follows them.
  const std::size_t base = FileSize(subject.target());
  const pid_t xServer = IsWindow(kind) ? setup.display->Pid() : -1;
  const TreeReading before = ReadTree(subject.pid());
  const TreeReading xBefore = xServer > 0 ? ReadTree(xServer) : TreeReading{};
  const auto start = Clock::now();
  Writer writer(subject.master(), total);
  Clock::time_point reached;
  subject.WaitForSize(base + total, reached);
  const TreeReading after = ReadTree(subject.pid());
  const TreeReading xAfter = xServer > 0 ? ReadTree(xServer) : TreeReading{};
  writer.Wait();
  const double mb = static_cast<double>(total) / 1e6;
  run.mbps = MegabytesPerSecond(FileSize(subject.target()) - base, reached - start);
  run.cpuMsPerMB = Difference(before, after).cpuSeconds * 1e3 / mb;
  run.xMsPerMB = Difference(xBefore, xAfter).cpuSeconds * 1e3 / mb;
  const std::vector<uint8_t>& pattern = WriterPattern();
  run.bytes = CompareCapture(subject.target(), base, total,
                             [&](std::size_t at) { return pattern[at % pattern.size()]; });
  run.ok = true;
  return run;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// "min median max" of `v`.
std::string Spread(const std::vector<double>& v, const char* format = "%.2f") {
  if (v.empty()) return "-";
  char text[96], a[24], b[24], c[24];
  std::snprintf(a, sizeof a, format, *std::min_element(v.begin(), v.end()));
  std::snprintf(b, sizeof b, format, Median(v));
  std::snprintf(c, sizeof c, format, *std::max_element(v.begin(), v.end()));
  std::snprintf(text, sizeof text, "%s %s %s", a, b, c);
  return text;
}

double EnvDouble(const char* name, double fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v ? std::strtod(v, nullptr) : fallback;
}

std::string EnvText(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v ? v : fallback;
}

// The built programs, beside this one's folder.
std::string Built(const char* relative) {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return (self.parent_path().parent_path() / relative).string();
}

// The subjects' rounds in turn, the order reversed every other round.
std::vector<Kind> RoundOrder(const std::vector<Kind>& kinds, std::size_t round) {
  std::vector<Kind> order = kinds;
  if (round % 2 == 1) std::reverse(order.begin(), order.end());
  return order;
}

// Thread names of one subject's runs, each figure the median over the runs.
std::string ByThread(const std::vector<PacedRun>& runs) {
  std::map<std::string, std::vector<double>> cpu, switches;
  for (const PacedRun& r : runs) {
    for (const auto& [who, v] : r.cpuUsByThread) cpu[who].push_back(v);
    for (const auto& [who, v] : r.switchesByThread) switches[who].push_back(v);
  }
  std::string text;
  for (const auto& [who, v] : cpu) {
    const double us = Median(v), sw = Median(switches[who]);
    if (us < 0.05 && sw < 0.005) continue;
    char part[160];
    std::snprintf(part, sizeof part, "%s%s %.1f us %.2f sw", text.empty() ? "" : ", ", who.c_str(),
                  us, sw);
    text += part;
  }
  return text;
}

void PrintPaced(const Scenario& s, const std::vector<Kind>& kinds, std::size_t rounds,
                double seconds, double countedSeconds, const Folder& folder, const Setup& setup) {
  std::printf("\n== %s (%.0f B/s; %zu rounds of %.0f s) load average %s\n", s.name.c_str(),
              s.bytesPerSecond, rounds, seconds, LoadAverage().c_str());
  std::map<Kind, std::vector<PacedRun>> runs;
  std::map<Kind, std::vector<double>> ratios, relayRatios, latencyRatios;
  std::map<Kind, std::vector<std::string>> bytes;
  for (std::size_t round = 0; round < rounds; ++round) {
    std::map<Kind, PacedRun> thisRound;
    for (Kind k : RoundOrder(kinds, round)) {
      PacedRun run = RunPaced(k, s, seconds, folder, setup, false);
      if (!run.ok) {
        std::fprintf(stderr, "%s, %s: round %zu failed\n", KindName(k), s.name.c_str(), round + 1);
        continue;
      }
      bytes[k].push_back(run.bytes);
      thisRound[k] = run;
    }
    const auto cat = thisRound.find(Kind::Cat);
    const auto relay = thisRound.find(Kind::Relay);
    for (auto& [k, run] : thisRound) {
      if (relay != thisRound.end() && relay->second.cpuMsPerMB > 0)
        relayRatios[k].push_back(run.cpuMsPerMB / relay->second.cpuMsPerMB);
      if (cat != thisRound.end() && cat->second.cpuMsPerMB > 0) {
        ratios[k].push_back(run.cpuMsPerMB / cat->second.cpuMsPerMB);
        std::vector<double> mine = run.latencies, cats = cat->second.latencies;
        const double c99 = Percentile(cats, 99);
        if (c99 > 0 && !mine.empty()) latencyRatios[k].push_back(Percentile(mine, 99) / c99);
      }
    }
    for (auto& [k, run] : thisRound) runs[k].push_back(std::move(run));
  }
  std::printf("%-9s %9s %-16s %-16s %9s %6s %7s %7s %-16s %7s  %s\n", "who", "cpu ms/MB",
              "x cat min/med/max", "x relay m/m/m", "X ms/MB", "sw/arr", "p50 us", "p99 us",
              "p99 x cat m/m/m", "p99.9", "bytes");
  for (Kind k : kinds) {
    if (runs[k].empty()) {
      std::printf("%-9s no run finished\n", KindName(k));
      continue;
    }
    std::vector<double> cpu, x, sw, all;
    for (const PacedRun& r : runs[k]) {
      cpu.push_back(r.cpuMsPerMB);
      x.push_back(r.xMsPerMB);
      sw.push_back(r.switchesPerArrival);
      all.insert(all.end(), r.latencies.begin(), r.latencies.end());
    }
    std::string verdict = "identical";
    for (const std::string& b : bytes[k]) {
      if (b != "identical") verdict = b;
    }
    const double p50 = Percentile(all, 50), p99 = Percentile(all, 99), p999 = Percentile(all, 99.9);
    std::printf(
        "%-9s %9.1f %-16s %-16s %9.1f %6.2f %7.0f %7.0f %-16s %7.0f  %s (%zu of %zu rounds)\n",
        KindName(k), Median(cpu), Spread(ratios[k]).c_str(), Spread(relayRatios[k]).c_str(),
        Median(x), Median(sw), p50, p99, Spread(latencyRatios[k]).c_str(), p999, verdict.c_str(),
        bytes[k].size(), rounds);
    std::printf("%-9s   per arrival by thread: %s\n", "", ByThread(runs[k]).c_str());
  }
  if (countedSeconds <= 0) return;
  // Counted runs: strace's own cost makes them useless for CPU, so they are
  // apart from the rounds.
  for (Kind k : kinds) {
    const PacedRun run = RunPaced(k, s, countedSeconds, folder, setup, true);
    std::string text;
    double total = 0;
    std::vector<std::pair<double, std::string>> byCount;
    for (const auto& [name, n] : run.callsPerArrival) {
      total += n;
      byCount.emplace_back(-n, name);
    }
    std::sort(byCount.begin(), byCount.end());
    for (const auto& [n, name] : byCount) {
      if (-n < 0.005) continue;
      char part[96];
      std::snprintf(part, sizeof part, "%s%s %.2f", text.empty() ? "" : ", ", name.c_str(), -n);
      text += part;
    }
    std::printf("%-9s   system calls per arrival (counted run, %.0f s): %.2f: %s\n", KindName(k),
                countedSeconds, total, run.ok ? text.c_str() : "the run failed");
  }
  std::fflush(stdout);
}

void PrintPeak(const std::vector<Kind>& kinds, std::size_t rounds, std::size_t mib,
               const Folder& folder, const Setup& setup) {
  std::printf("\n== peak, %zu MiB (%zu rounds) load average %s\n", mib, rounds,
              LoadAverage().c_str());
  std::map<Kind, std::vector<PeakRun>> runs;
  std::map<Kind, std::vector<double>> ratios;
  for (std::size_t round = 0; round < rounds; ++round) {
    std::map<Kind, PeakRun> thisRound;
    for (Kind k : RoundOrder(kinds, round)) {
      PeakRun run = RunPeak(k, mib << 20, folder, setup);
      std::fprintf(stderr, "peak round %zu %s: %.0f MB/s, %s\n", round + 1, KindName(k), run.mbps,
                   run.bytes.c_str());
      if (run.ok) thisRound[k] = run;
    }
    const auto cat = thisRound.find(Kind::Cat);
    for (auto& [k, run] : thisRound) {
      if (cat != thisRound.end() && cat->second.mbps > 0)
        ratios[k].push_back(run.mbps / cat->second.mbps);
      runs[k].push_back(run);
    }
  }
  std::printf("%-9s %7s %-16s %9s %9s  %s\n", "who", "MB/s", "x cat min/med/max", "cpu ms/MB",
              "X ms/MB", "bytes");
  for (Kind k : kinds) {
    std::vector<double> mbps, cpu, x;
    std::string verdict = runs[k].empty() ? "no run finished" : "identical";
    for (const PeakRun& r : runs[k]) {
      mbps.push_back(r.mbps);
      cpu.push_back(r.cpuMsPerMB);
      x.push_back(r.xMsPerMB);
      if (r.bytes != "identical") verdict = r.bytes;
    }
    std::printf("%-9s %7.0f %-16s %9.2f %9.2f  %s (%zu of %zu rounds)\n", KindName(k), Median(mbps),
                Spread(ratios[k]).c_str(), Median(cpu), Median(x), verdict.c_str(), runs[k].size(),
                rounds);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--relay") return Relay(argv[2]);
  if (argc == 7 && std::string(argv[1]) == "--feed") {
    return Feed(argv[2], std::strtoull(argv[3], nullptr, 10), std::strtoll(argv[4], nullptr, 10),
                std::strtoull(argv[5], nullptr, 10), argv[6]);
  }
  const double seconds = EnvDouble("BENCH_PACED_SECONDS", 3);
  const double countedSeconds = EnvDouble("BENCH_COUNTED_SECONDS", 1);
  const std::size_t pacedRounds = std::max<std::size_t>(1, EnvSize("BENCH_PACED_ROUNDS", 3));
  const std::size_t peakMib = EnvSize("BENCH_PEAK_MIB", 256);
  const std::size_t peakRounds = std::max<std::size_t>(1, EnvSize("BENCH_PEAK_ROUNDS", 5));
  const std::string wanted = EnvText("BENCH_SUBJECTS", "cat,relay,window,recorder,picocom,tio");
  Folder folder;
  Setup setup;
  setup.recorder = EnvText("BENCH_RECORDER", Built("recorder/tessrin-record"));
  const std::map<Kind, std::string> windows = {
      {Kind::Window, EnvText("BENCH_WINDOW", Built("app/tessrin"))},
      {Kind::Baseline, EnvText("BENCH_BASELINE", "")}};
  std::unique_ptr<VirtualDisplay> display;

  std::vector<Kind> kinds;
  for (Kind k : kAllKinds) {
    std::istringstream names(wanted);
    bool asked = false;
    for (std::string name; std::getline(names, name, ',');) asked = asked || name == KindName(k);
    if (k == Kind::Baseline) asked = !windows.at(k).empty();
    if (!asked) continue;
    const auto leaveOut = [&](const std::string& why) {
      std::fprintf(stderr, "%s left out: %s\n", KindName(k), why.c_str());
    };
    if ((IsWindow(k) || k == Kind::Recorder) && ::access("/dev", W_OK) != 0) {
      leaveOut("its port is linked into /dev, which needs root");
      continue;
    }
    if (k == Kind::Recorder && ::access(setup.recorder.c_str(), X_OK) != 0) {
      leaveOut("no recorder at " + setup.recorder);
      continue;
    }
    if ((k == Kind::Picocom || k == Kind::Tio) && !Installed(KindName(k))) {
      leaveOut("not installed");
      continue;
    }
    if (IsWindow(k)) {
      const std::string& program = windows.at(k);
      if (::access(program.c_str(), X_OK) != 0) {
        leaveOut("no window at " + program);
        continue;
      }
      // A copy keeps its own settings file beside it, as a user's copy does.
      const std::string programFolder = folder / KindName(k);
      fs::create_directories(programFolder);
      fs::copy_file(program, programFolder + "/tessrin");
      setup.windowFolders[k] = programFolder;
      if (!display) {
        setup.runtimeFolder = folder / "runtime";
        fs::create_directories(setup.runtimeFolder);
        fs::permissions(setup.runtimeFolder, fs::perms::owner_all);
        display = std::make_unique<VirtualDisplay>();
      }
      if (!display->Ok()) {
        leaveOut("Xvfb did not start");
        continue;
      }
      setup.display = display.get();
    }
    kinds.push_back(k);
  }
  if (kinds.empty() || kinds.front() != Kind::Cat) {
    std::fprintf(stderr, "every figure is a ratio to cat's: cat must be among the subjects\n");
    return 2;
  }

  const std::vector<Scenario> scenarios = {
      {"115200 Bd, 1-byte", 1, 11520},   {"115200 Bd, 16-byte", 16, 11520},
      {"115200 Bd, 64-byte", 64, 11520}, {"1 MB/s, 512-byte", 512, 1e6},
      {"3 MB/s, 512-byte", 512, 3e6},
  };
  const std::string only = EnvText("BENCH_ONLY", "");  // a part of a scenario's name, or "peak"
  for (const Scenario& s : scenarios) {
    if (!only.empty() && s.name.find(only) == std::string::npos) continue;
    PrintPaced(s, kinds, pacedRounds, seconds, countedSeconds, folder, setup);
  }
  if (only.empty() || only == "peak") PrintPeak(kinds, peakRounds, peakMib, folder, setup);
  return 0;
}
