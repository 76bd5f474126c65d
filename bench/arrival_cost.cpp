// The recorder's cost per arrival against `cat`'s: system calls by name and
// user-mode instructions, each counted over paced arrivals on a fresh pty
// pair, the two subjects in the same run.
//
// System calls: `strace -f -c` attached to the running subject (every
// thread) for the paced feed only, so starting and ending are not counted.
// Instructions: the subject runs under `valgrind --tool=callgrind`; its
// counters are zeroed after the warm-up and dumped once every byte is in the
// file. (perf's `instructions:u` is not available on a virtual machine
// without a PMU; callgrind counts the same thing.)
//
// Both tools slow the subject down. A traced subject that falls behind the
// feed takes several arrivals in one read, and its counts per arrival drop:
// a `read` count below cat's 1.00 shows that it did.
//   BENCH_SECONDS (3)   per scenario and subject
//   BENCH_ONLY          one scenario, by a part of its name ("64-byte")
//   BENCH_SUBJECTS (recorder,cat)   BENCH_TOOLS (strace,callgrind)
//   BENCH_RECORDER (the built tessrin-record)
//   BENCH_KEEP          keeps each run's callgrind dump and log in the
//                       working folder
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/bench_main.h"
#include "support/bench_rig.h"
#include "support/child_process.h"
#include "support/syscall_count.h"

namespace {

using namespace bench;
namespace fs = std::filesystem;

struct Scenario {
  const char* name;
  std::size_t chunk;
  double bytesPerSecond;
};

constexpr Scenario kScenarios[] = {
    {"115200 Bd, 1-byte", 1, 11520},
    {"115200 Bd, 16-byte", 16, 11520},
    {"115200 Bd, 64-byte", 64, 11520},
    {"1 MB/s, 512-byte", 512, 1e6},
};

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

std::size_t SizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

// Polls `done` until it holds or `limit` has passed; a benchmark may give up,
// a test would wait for good.
template <typename Done>
bool WaitFor(Done done, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Writes `arrivals` chunks into `master` on an absolute schedule.
void FeedPaced(int master, std::size_t chunk, double bytesPerSecond, std::size_t arrivals) {
  const int64_t period = static_cast<int64_t>(1e9 * static_cast<double>(chunk) / bytesPerSecond);
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const int64_t first = int64_t{start.tv_sec} * 1'000'000'000 + start.tv_nsec + 1'000'000;
  std::vector<uint8_t> bytes(chunk);
  for (std::size_t i = 0; i < arrivals; ++i) {
    const int64_t due = first + period * static_cast<int64_t>(i);
    const timespec at{static_cast<time_t>(due / 1'000'000'000),
                      static_cast<long>(due % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {}
    for (std::size_t k = 0; k < chunk; ++k) bytes[k] = static_cast<uint8_t>(i * 7 + k);
    std::size_t done = 0;
    while (done < chunk) {
      const ssize_t w = ::write(master, bytes.data() + done, chunk - done);
      if (w > 0)
        done += static_cast<std::size_t>(w);
      else if (errno != EINTR)
        return;
    }
  }
}

// The "summary:" (or "totals:") line of a callgrind dump: instructions.
std::optional<double> ReadCallgrindTotal(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0)
      return std::atof(line.c_str() + line.find(':') + 1);
  }
  return std::nullopt;
}

enum class Tool { Strace, Callgrind };

struct Figures {
  std::size_t arrivals = 0;
  std::map<std::string, double> calls;  // per arrival
  std::optional<double> instructions;   // per arrival
  bool complete = false;                // every byte reached the file
};

class CostRun {
 public:
  CostRun(const std::string& subject, const std::string& recorder, const Folder& folder, int run)
      : subject_(subject),
        // The recorder opens ports in /dev only.
        port_(subject == "recorder" ? "/dev" : folder.Path(),
              "ttyCost" + std::to_string(::getpid()) + "n" + std::to_string(run)),
        target_(folder.Path() + "/" + subject + std::to_string(run) + ".bin"),
        recorder_(recorder) {}

  Figures Measure(Tool tool, const Scenario& s, std::size_t arrivals) {
    Figures figures;
    figures.arrivals = arrivals;
    const std::string out = target_ + (tool == Tool::Strace ? ".strace" : ".callgrind");
    const std::string log = target_ + ".log";
    const int logFd = CreateOutputFile(log);
    std::vector<std::string> args;
    if (tool == Tool::Callgrind)
      args = {"valgrind", "--tool=callgrind", "--callgrind-out-file=" + out};
    int outFd = -1;
    if (subject_ == "cat") {
      args.insert(args.end(), {"cat", port_.SlavePath()});
      outFd = CreateOutputFile(target_);
    } else {
      args.insert(args.end(), {recorder_, "--quiet", "--overwrite", port_.Name(), target_});
    }
    SpawnOptions options;
    options.fds[2] = logFd;
    if (outFd >= 0) options.fds[1] = outFd;
    const pid_t pid = Spawn(args, options);
    if (outFd >= 0) ::close(outFd);
    // Warm-up: one byte at a time until the subject has the port open and
    // has written (an open may flush what came before it).
    const bool warm = WaitFor(
        [&] {
          if (SizeOf(target_) > 0) return true;
          (void)!::write(port_.Master(), "", 1);
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          return SizeOf(target_) > 0;
        },
        std::chrono::seconds(60));
    if (!warm) {
      Stop(pid);
      ::close(logFd);
      return figures;
    }
    // Bytes of the warm-up still on their way are not the feed's.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::size_t base = SizeOf(target_);
    std::optional<SyscallCount> calls;
    if (tool == Tool::Strace) {
      calls.emplace(pid, out);
    } else {
      Run({"callgrind_control", "--zero", std::to_string(pid)});
    }
    FeedPaced(port_.Master(), s.chunk, s.bytesPerSecond, arrivals);
    const std::size_t total = base + s.chunk * arrivals;
    figures.complete = WaitFor([&] { return SizeOf(target_) >= total; }, std::chrono::seconds(120));
    if (calls) {
      for (const auto& [name, n] : calls->Finish())
        figures.calls[name] = static_cast<double>(n) / static_cast<double>(arrivals);
    } else {
      Run({"callgrind_control", "--dump", std::to_string(pid)});
      // The dump after zeroing is the file with the first suffix.
      if (const auto ir = ReadCallgrindTotal(out + ".1"))
        figures.instructions = *ir / static_cast<double>(arrivals);
    }
    Stop(pid);
    ::close(logFd);
    if (std::getenv("BENCH_KEEP") == nullptr) {
      std::error_code ec;
      for (const std::string& f : {out, out + ".1", log, target_}) fs::remove(f, ec);
    } else {
      // The run's folder goes when the benchmark ends: what is kept is
      // copied to the working folder.
      std::error_code ec;
      for (const std::string& f : {out + ".1", log}) {
        const fs::path kept = fs::current_path() / fs::path(f).filename();
        if (fs::copy_file(f, kept, fs::copy_options::overwrite_existing, ec))
          std::fprintf(stderr, "kept: %s\n", kept.c_str());
      }
    }
    return figures;
  }

 private:
  std::string subject_;
  PtyPort port_;
  std::string target_;
  std::string recorder_;
};

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

std::string Env(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value ? value : fallback;
}

std::string DefaultRecorder() {
#ifdef TESSRIN_RECORD_BINARY
  return TESSRIN_RECORD_BINARY;
#else
  return "tessrin-record";
#endif
}

void PrintScenario(const Scenario& s, const std::vector<std::string>& subjects,
                   std::map<std::string, Figures>& sys, std::map<std::string, Figures>& ins,
                   const std::string& load) {
  const double rate = s.bytesPerSecond / static_cast<double>(s.chunk);
  std::printf("\n%s: %.0f arrivals/s; load average %s\n", s.name, rate, load.c_str());
  std::printf("  %-34s", "per arrival");
  for (const auto& who : subjects) std::printf(" %10s", who.c_str());
  std::printf("\n");
  std::map<std::string, bool> names;
  for (const auto& who : subjects)
    for (const auto& [name, n] : sys[who].calls) names[name] = true;
  std::map<std::string, double> totals;
  for (const auto& [name, unused] : names) {
    std::printf("  %-34s", name.c_str());
    for (const auto& who : subjects) {
      const auto it = sys[who].calls.find(name);
      if (it == sys[who].calls.end()) {
        std::printf(" %10s", "-");
      } else {
        std::printf(" %10.2f", it->second);
        totals[who] += it->second;
      }
    }
    std::printf("\n");
  }
  std::printf("  %-34s", "system calls");
  for (const auto& who : subjects) std::printf(" %10.2f", totals[who]);
  std::printf("\n  %-34s", "user-mode instructions");
  for (const auto& who : subjects) {
    if (ins[who].instructions)
      std::printf(" %10.0f", *ins[who].instructions);
    else
      std::printf(" %10s", "-");
  }
  std::printf("\n");
  for (const auto& who : subjects) {
    if ((sys.count(who) && sys[who].arrivals && !sys[who].complete) ||
        (ins.count(who) && ins[who].arrivals && !ins[who].complete))
      std::printf("  %s: not every byte reached the file\n", who.c_str());
  }
  std::fflush(stdout);
}

}  // namespace

int main() {
  const double seconds = static_cast<double>(EnvSize("BENCH_SECONDS", 3));
  const std::string only = Env("BENCH_ONLY", "");
  const std::string recorder = Env("BENCH_RECORDER", DefaultRecorder());
  const std::vector<std::string> subjects = Split(Env("BENCH_SUBJECTS", "recorder,cat"));
  const std::vector<std::string> tools = Split(Env("BENCH_TOOLS", "strace,callgrind"));
  const auto wants = [&](const char* tool) {
    for (const auto& t : tools)
      if (t == tool) return true;
    return false;
  };
  Folder folder;
  int run = 0;
  for (const Scenario& s : kScenarios) {
    if (!only.empty() && std::string(s.name).find(only) == std::string::npos) continue;
    const auto arrivals =
        static_cast<std::size_t>(seconds * s.bytesPerSecond / static_cast<double>(s.chunk));
    const std::string load = LoadAverage();
    std::map<std::string, Figures> sys, ins;
    for (const auto& who : subjects) {
      if (wants("strace"))
        sys[who] = CostRun(who, recorder, folder, ++run).Measure(Tool::Strace, s, arrivals);
      if (wants("callgrind"))
        ins[who] = CostRun(who, recorder, folder, ++run).Measure(Tool::Callgrind, s, arrivals);
    }
    PrintScenario(s, subjects, sys, ins, load);
  }
  return 0;
}
