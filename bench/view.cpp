// tessrin-view: speed and memory of its views of a 1 GiB capture, side by
// side in one run with xxd and hexdump -C, and the latency of --follow from
// a write into the capture to its line on the viewer's output.
//   BENCH_VIEW_MIB (1024)  the capture   BENCH_ROUNDS (2)  rounds, alternating
//   BENCH_SAMPLES (200)    follow samples   BENCH_DIR  where the files go
// The capture is pseudo-random bytes (the text form's worst case: most
// bytes are escapes) with an index of one 4 KiB chunk per millisecond.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "recorder/timestamp_index.h"
#include "support/bench_main.h"
#include "tests/support/byte_stream.h"

namespace {

using Clock = std::chrono::steady_clock;

// The outcome of one measured command: wall time, peak resident memory and exit status. The status
// is -1 when a signal ended it and 127 when it could not be executed.
struct Run {
  double seconds = 0;
  long maxRssKib = 0;
  int status = -1;
};

// Runs `args` with its output into `outFd` (or /dev/null).
Run Measure(const std::vector<std::string>& args, int outFd = -1) {
  // execvp takes pointers to mutable characters, so the arguments are copied. The array is
  // finished before the fork, which leaves the child only system calls to make.
  std::vector<std::string> all = args;
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = outFd >= 0 ? outFd : ::open("/dev/null", O_WRONLY);
    ::dup2(out, 1);
    // Error output is discarded too, so a command that fails shows it only through its status.
    const int err = ::open("/dev/null", O_WRONLY);
    ::dup2(err, 2);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  // wait4 reports the usage of this one child, whereas getrusage with RUSAGE_CHILDREN would give
  // the largest peak of all the children reaped so far.
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Run run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Linux gives ru_maxrss in KiB.
  run.maxRssKib = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Writes the capture and its index in step, one index line per 4096-byte block. A capture of 1 MiB
// gets 256 such lines after the "opened" one, and 1024 MiB gets 262144, which spans about 262
// seconds of stamped time.
void MakeCapture(const std::string& capture, const std::string& index, std::size_t mib) {
  std::FILE* data = std::fopen(capture.c_str(), "wb");
  std::FILE* lines = std::fopen(index.c_str(), "wb");
  test_support::ByteStream bytes(42);
  std::vector<uint8_t> block(4096);
  // The stamps count up from a fixed start and not from the clock, so they are the same in every
  // run.
  auto when = recorder::SystemTime(std::chrono::seconds(1798023723));
  std::string text = recorder::IndexLine(0, 0, when, "opened", "ttyUSB0 115200 8N1");
  std::fwrite(text.data(), 1, text.size(), lines);
  for (uint64_t at = 0; at < (uint64_t{mib} << 20); at += block.size()) {
    bytes.Fill(block.data(), block.size());
    std::fwrite(block.data(), 1, block.size(), data);
    when += std::chrono::milliseconds(1);
    // `at` is the block's offset in the capture, taken before the loop advances it.
    text = recorder::IndexLine(at, block.size(), when);
    std::fwrite(text.data(), 1, text.size(), lines);
  }
  std::fclose(data);
  std::fclose(lines);
}

// Plays the recorder for a viewer started with --follow-start: it appends a line to the capture
// and an entry to the index, then reads the viewer's output from a pipe until that line appears.
// One sample is finished before the next is written, so the latencies do not overlap. A failed
// setup, a timeout or an early end of the viewer returns without printing a result.
void FollowLatency(const std::string& folder, std::size_t samples) {
  const std::string capture = folder + "/live.bin", index = folder + "/live.idx";
  const int data = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int lines = ::open(index.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The index has its "opened" entry before the viewer is forked, so the viewer never finds it
  // empty.
  const std::string opened =
      recorder::IndexLine(0, 0, std::chrono::system_clock::now(), "opened", "bench");
  if (::write(lines, opened.data(), opened.size()) < 0) return;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFds[1], 1);
    ::close(pipeFds[0]);
    ::execl(TESSRIN_VIEW_BINARY, TESSRIN_VIEW_BINARY, "--follow-start", "--utc", capture.c_str(),
            nullptr);
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  // Output is collected here because a read may end in the middle of a line.
  std::string seen;
  uint64_t at = 0;
  std::vector<double> ms;
  // From the start: the first sample waits for the viewer to be there.
  for (std::size_t k = 0; k <= samples; ++k) {
    const std::string line = "sample " + std::to_string(k) + "\n";
    // The viewer shows a newline as an escape, so a backslash and an n are expected as two
    // characters. They also end the number: "sample 1" alone would match "sample 10" as well.
    const std::string expect = "sample " + std::to_string(k) + "\\n";
    // The clock starts before the first of the two writes, so both are part of the latency.
    const auto start = Clock::now();
    if (::write(data, line.data(), line.size()) < 0) break;
    const std::string entry =
        recorder::IndexLine(at, line.size(), std::chrono::system_clock::now());
    // The bytes go in before the entry that describes them, so the index never points past the end
    // of the capture.
    if (::write(lines, entry.data(), entry.size()) < 0) break;
    // "sample 0" and its newline are 9 bytes, so the second entry starts at offset 9.
    at += line.size();
    while (seen.find(expect) == std::string::npos) {
      char buffer[4096];
      pollfd p{pipeFds[0], POLLIN, 0};
      // Ten seconds without output, or an error, gives up the whole measurement.
      if (::poll(&p, 1, 10000) <= 0) return;
      const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
      if (n <= 0) return;
      seen.append(buffer, static_cast<std::size_t>(n));
    }
    // The first round is not timed: 200 samples take 201 writes.
    if (k > 0)
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    // Keeps the buffer and the search through it small. Nothing needed is lost, since the next
    // expected line has not been written yet.
    if (seen.size() > 1 << 16) seen.erase(0, seen.size() - 256);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  ::close(pipeFds[0]);
  ::close(data);
  ::close(lines);
  // Sorting lets the percentiles be picked by index: of 200 samples the median is ms[100], the p99
  // ms[198] and the maximum the last.
  std::sort(ms.begin(), ms.end());
  if (ms.empty()) return;
  std::printf(
      "follow latency (write into the capture and its index -> line on the viewer's output), %zu "
      "samples: "
      "median %.2f ms, p99 %.2f ms, max %.2f ms\n",
      ms.size(), ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back());
}

}  // namespace

int main() {
  const std::size_t mib = bench::EnvSize("BENCH_VIEW_MIB", 1024);
  const std::size_t rounds = bench::EnvSize("BENCH_ROUNDS", 2);
  const std::size_t samples = bench::EnvSize("BENCH_SAMPLES", 200);
  const char* dir = std::getenv("BENCH_DIR");
  std::string folder = std::string(dir ? dir : "/tmp") + "/tessrin-bench-view-XXXXXX";
  // mkdtemp replaces the X's in the string itself, so the file paths can be built only after it.
  if (::mkdtemp(folder.data()) == nullptr) return 1;
  const std::string capture = folder + "/cap.bin", index = folder + "/cap.idx";
  std::fprintf(stderr, "making a %zu MiB capture and its index ...\n", mib);
  MakeCapture(capture, index, mib);
  // A vector keeps the order for running and printing. The names are also the keys of `runs`, so
  // they must differ, or two subjects would share their results.
  const std::vector<std::pair<std::string, std::vector<std::string>>> subjects = {
      {"tessrin-view --hex", {TESSRIN_VIEW_BINARY, "--hex", "--no-index", capture}},
      {"xxd", {"xxd", capture}},
      {"hexdump -C", {"hexdump", "-C", capture}},
      {"tessrin-view text with index", {TESSRIN_VIEW_BINARY, "--utc", "--index", index, capture}},
      {"tessrin-view --raw", {TESSRIN_VIEW_BINARY, "--raw", capture}},
  };
  std::map<std::string, std::vector<Run>> runs;
  for (std::size_t r = 0; r < rounds; ++r) {
    for (const auto& [name, args] : subjects) {
      std::fprintf(stderr, "round %zu: %s\n", r + 1, name.c_str());
      runs[name].push_back(Measure(args));
    }
  }
  std::printf(
      "views of a %zu MiB capture, best of %zu rounds run side by side (output to /dev/null):\n",
      mib, rounds);
  for (const auto& [name, args] : subjects) {
    const auto& all = runs[name];
    const Run best = *std::min_element(
        all.begin(), all.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
    // The peak is taken over all the rounds, while time and status come from the fastest one, so a
    // printed row may combine different rounds.
    long rss = 0;
    for (const Run& run : all) rss = std::max(rss, run.maxRssKib);
    std::printf("  %-30s %7.2f s  %7.1f MiB/s  max RSS %6.1f MiB  status %d\n", name.c_str(),
                best.seconds, static_cast<double>(mib) / best.seconds,
                static_cast<double>(rss) / 1024, best.status);
  }
  // The live files go into the same folder, so it is removed only after this returns.
  FollowLatency(folder, samples);
  std::filesystem::remove_all(folder);
  return 0;
}
