// Hand-overs per second from a worker thread to the Qt GUI thread: the
// blocking hand-over the event thread uses for every batch of events, with
// nothing to do inside it, while the GUI thread runs its ordinary event
// loop. Its inverse is the fixed cost of one notification.
//   BENCH_SECONDS (3)
#include <QApplication>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <thread>

#include "support/bench_main.h"
#include "support/bench_rig.h"
#include "ui/qt/qt_toolkit.h"

int main(int argc, char** argv) {
  bench::PrepareQtEnvironment();
  QApplication application(argc, argv);
  const double seconds = static_cast<double>(bench::EnvSize("BENCH_SECONDS", 3));
  ui::qt::QtToolkit toolkit;
  cport::MainThread& mainThread = toolkit.MainThread();

  std::atomic<bool> stop{false};
  long long count = 0;  // touched only inside the hand-overs, on the GUI thread
  long long total = 0;
  bench::Clock::time_point start, end;
  std::thread worker([&] {
    start = bench::Clock::now();
    while (!stop) mainThread.Synchronize([&] { ++count; });
    end = bench::Clock::now();
    mainThread.Post([&] { QApplication::quit(); });
  });
  QTimer::singleShot(static_cast<int>(seconds * 1000), [&] { stop = true; });
  application.exec();
  worker.join();
  total = count;
  const double elapsed = bench::Seconds(end - start);
  std::printf("handovers_per_s %.0f (%.1f us each, event thread to Qt GUI thread)\n",
              static_cast<double>(total) / elapsed, elapsed / static_cast<double>(total) * 1e6);
  return 0;
}
