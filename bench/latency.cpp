// Latency from a byte written into the master of a pseudo-terminal to that
// byte in the capture file: the real window in Qt against `cat`, on the same
// kind of pair. One byte at a time, about a millisecond apart; the prober
// watches the file's size.
//   BENCH_SAMPLES (2000)
#include <QApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/bench_main.h"
#include "support/bench_rig.h"

namespace {

using namespace bench;

// Writes one byte, waits (spinning) until the file has grown by one, and
// records the time; the first `warmup` samples are dropped.
std::vector<double> Probe(int master, const std::string& file, std::size_t samples,
                          const std::atomic<bool>& abandon) {
  std::vector<double> micros;
  std::mt19937 random(7);
  const std::size_t warmup = 20;
  struct stat st {};
  for (std::size_t i = 0; i < samples + warmup && !abandon; ++i) {
    const auto start = Clock::now();
    const char byte = static_cast<char>(i);
    if (::write(master, &byte, 1) != 1) break;
    const auto deadline = start + std::chrono::seconds(5);
    for (;;) {
      if (::stat(file.c_str(), &st) == 0 && static_cast<std::size_t>(st.st_size) >= i + 1) break;
      if (Clock::now() > deadline || abandon) return micros;
    }
    const auto end = Clock::now();
    if (i >= warmup)
      micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    std::this_thread::sleep_for(std::chrono::microseconds(500 + random() % 1000));
  }
  return micros;
}

void Report(const char* who, std::vector<double> micros, std::size_t wanted) {
  if (micros.size() < wanted) {
    std::fprintf(stderr, "%s: only %zu of %zu samples\n", who, micros.size(), wanted);
  }
  const double p50 = Percentile(micros, 50);
  const double p99 = Percentile(micros, 99);
  std::fprintf(stderr, "%s: p50 %.0f us, p90 %.0f us, p95 %.0f us, p99 %.0f us, max %.0f us\n", who,
               p50, Percentile(micros, 90), Percentile(micros, 95), p99,
               micros.empty() ? 0.0 : micros.back());
}

}  // namespace

int main(int argc, char** argv) {
  PrepareQtEnvironment();
  QApplication application(argc, argv);
  const std::size_t samples = EnvSize("BENCH_SAMPLES", 2000);
  Folder folder;
  std::atomic<bool> abandon{false};

  std::vector<double> catMicros;
  {
    PtyPort port(folder.Path(), "ttyCat");
    const std::string target = folder / "cat.bin";
    CatRecorder cat(port.SlavePath(), target);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // cat has opened the port
    catMicros = Probe(port.Master(), target, samples, abandon);
    cat.Stop();
  }

  std::vector<double> windowMicros;
  {
    PtyPort port(folder.Path(), "ttyBench");
    QtRecorder recorder(folder.Path(), {"ttyBench"});
    const std::string target = folder / "tessrin.bin";
    if (!recorder.Start("ttyBench", target)) {
      std::fprintf(stderr, "the recording did not start\n");
      return 1;
    }
    std::atomic<bool> finished{false};
    std::thread prober([&] {
      windowMicros = Probe(port.Master(), target, samples, abandon);
      finished = true;
    });
    if (!recorder.RunUntil([&] { return finished.load(); }, std::chrono::seconds(600), 20))
      abandon = true;
    prober.join();
    recorder.Stop();
  }

  Report("cat", catMicros, samples);
  Report("tessrin", windowMicros, samples);
  std::vector<double> w = windowMicros, c = catMicros;
  std::printf("latency_p50_us %.0f (cat %.0f)\n", Percentile(w, 50), Percentile(c, 50));
  std::printf("latency_p99_us %.0f (cat %.0f)\n", Percentile(w, 99), Percentile(c, 99));
  return 0;
}
