// Throughput, CPU time and resident memory of a real recording against
// `cat <slave> > file`, on the same kind of pseudo-terminal pair in the same
// run, the writer pushing as fast as the terminal takes it.
//
// The recording is the whole program minus its entry: the main window in Qt
// (offscreen), the capture control, the component and the Linux driver,
// writing into a file on disk. Rounds alternate cat and the window; the best
// round of each counts (the machine is shared and noisy).
//   BENCH_MIB (1024)  bytes per run      BENCH_ROUNDS (2)  rounds
//   BENCH_DIR         folder for the capture files (default: the temp folder)
#include <QApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

#include "support/bench_main.h"
#include "support/bench_rig.h"

namespace {

using namespace bench;

struct Run {
  double mbps = 0;
  double cpuSeconds = 0;
};

Run RecordWithCat(const Folder& folder, std::size_t total) {
  PtyPort port(folder.Path(), "ttyCat");
  const std::string target = folder / "cat.bin";
  CatRecorder cat(port.SlavePath(), target);
  const auto start = Clock::now();
  Writer writer(port.Master(), total);
  struct stat st {};
  while (::stat(target.c_str(), &st) != 0 || static_cast<std::size_t>(st.st_size) < total) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const auto end = Clock::now();
  Run run{MegabytesPerSecond(total, end - start), cat.Stop()};
  writer.Wait();
  ::unlink(target.c_str());
  return run;
}

struct WindowRun : Run {
  long rssAtStartKiB = 0;
  long rssEarlyKiB = 0;  // after the first 64 MiB
  long peakKiB = 0;
  long finalKiB = 0;
  std::size_t writes = 0;
  double seconds = 0;
  bool ok = false;
};

WindowRun RecordWithWindow(const Folder& folder, std::size_t total) {
  WindowRun run;
  PtyPort port(folder.Path(), "ttyBench");
  QtRecorder recorder(folder.Path(), {"ttyBench"});
  const std::string target = folder / "tessrin.bin";
  if (!recorder.Start("ttyBench", target)) {
    std::fprintf(stderr, "the recording did not start\n");
    return run;
  }
  CountingFileSystem& files = recorder.Files();
  files.bytes = 0;
  files.writes = 0;
  run.rssAtStartKiB = ResidentKiB();
  ResetPeakResident();
  const double cpuAtStart = ProcessCpuSeconds();
  const auto start = Clock::now();
  Writer writer(port.Master(), total);
  run.ok = recorder.RunUntil(
      [&] {
        if (run.rssEarlyKiB == 0 && files.bytes >= (64u << 20)) run.rssEarlyKiB = ResidentKiB();
        return files.bytes >= total;
      },
      std::chrono::seconds(900));
  const auto end = Clock::now();
  run.cpuSeconds = ProcessCpuSeconds() - cpuAtStart;
  run.peakKiB = PeakResidentKiB();
  run.finalKiB = ResidentKiB();
  run.writes = files.writes;
  run.seconds = Seconds(end - start);
  run.mbps = MegabytesPerSecond(total, end - start);
  recorder.Stop();
  writer.Wait();
  ::unlink(target.c_str());
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  PrepareQtEnvironment();
  QApplication application(argc, argv);
  const std::size_t mib = EnvSize("BENCH_MIB", 1024);
  const std::size_t total = mib << 20;
  const std::size_t rounds = std::max<std::size_t>(1, EnvSize("BENCH_ROUNDS", 2));
  const double gib = static_cast<double>(total) / double(1u << 30);

  Folder folder;
  Run bestCat;
  WindowRun bestWindow;
  for (std::size_t round = 0; round < rounds; ++round) {
    const Run cat = RecordWithCat(folder, total);
    std::fprintf(stderr, "round %zu: cat %.1f MB/s, %.2f CPU s\n", round + 1, cat.mbps,
                 cat.cpuSeconds);
    if (cat.mbps > bestCat.mbps) bestCat = cat;
    const WindowRun window = RecordWithWindow(folder, total);
    if (!window.ok) {
      std::fprintf(stderr, "round %zu: the recording did not finish\n", round + 1);
      return 1;
    }
    std::fprintf(stderr, "round %zu: tessrin %.1f MB/s, %.2f CPU s\n", round + 1, window.mbps,
                 window.cpuSeconds);
    if (window.mbps > bestWindow.mbps) bestWindow = window;
  }

  std::printf("throughput_ratio %.2f (tessrin %.0f MB/s, cat %.0f MB/s; %zu MiB, best of %zu)\n",
              bestWindow.mbps / bestCat.mbps, bestWindow.mbps, bestCat.mbps, mib, rounds);
  std::printf("cpu_seconds_per_gib tessrin %.2f, cat %.2f (ratio %.1f)\n",
              bestWindow.cpuSeconds / gib, bestCat.cpuSeconds / gib,
              bestWindow.cpuSeconds / std::max(bestCat.cpuSeconds, 1e-3));
  std::printf(
      "resident_memory_mib at start %.1f, after 64 MiB %.1f, peak %.1f, final %.1f (%zu MiB "
      "recorded)\n",
      bestWindow.rssAtStartKiB / 1024.0, bestWindow.rssEarlyKiB / 1024.0,
      bestWindow.peakKiB / 1024.0, bestWindow.finalKiB / 1024.0, mib);
  std::printf("capture_writes_per_s %.0f (%.0f bytes per notification)\n",
              static_cast<double>(bestWindow.writes) / bestWindow.seconds,
              static_cast<double>(total) /
                  static_cast<double>(std::max<std::size_t>(bestWindow.writes, 1)));
  return 0;
}
