// Wake-ups of the whole process while a recording runs and no byte arrives:
// the real window in Qt with its port open, for BENCH_SECONDS (10). Counted
// from every thread's voluntary and involuntary context switches; the
// threads that the open started are the port's (its event thread among
// them). The measurement itself ends the quiet time with one timer tick.
#include <QApplication>

#include <sys/types.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "support/bench_main.h"
#include "support/bench_rig.h"

int main(int argc, char** argv) {
  using namespace bench;
  PrepareQtEnvironment();
  QApplication application(argc, argv);
  const int seconds = static_cast<int>(EnvSize("BENCH_SECONDS", 10));
  Folder folder;
  PtyPort port(folder.Path(), "ttyBench");
  QtRecorder recorder(folder.Path(), {"ttyBench"});
  recorder.RunFor(300);
  const std::map<pid_t, TaskSwitches> beforeOpen = ReadTaskSwitches();
  if (!recorder.Start("ttyBench", folder / "tessrin.bin")) {
    std::fprintf(stderr, "the recording did not start\n");
    return 1;
  }
  recorder.RunFor(500);  // the start reaction and its aftermath are over

  const std::map<pid_t, TaskSwitches> before = ReadTaskSwitches();
  recorder.RunFor(seconds * 1000);
  const std::map<pid_t, TaskSwitches> after = ReadTaskSwitches();

  long long processTotal = 0;
  long long portThreads = 0;
  long long guiThread = 0;
  const pid_t gui = ::getpid();
  for (const auto& [tid, now] : after) {
    const auto then = before.find(tid);
    const long long delta = now.Total() - (then == before.end() ? 0 : then->second.Total());
    processTotal += delta;
    const bool startedByOpen = beforeOpen.find(tid) == beforeOpen.end();
    if (startedByOpen) portThreads += delta;
    if (tid == gui) guiThread = delta;
    std::fprintf(stderr, "thread %d %-16s %s: %lld wake-ups in %d s\n", tid, now.name.c_str(),
                 startedByOpen ? "(port)" : "      ", delta, seconds);
  }
  std::printf("idle_wakeups_per_s process %.1f (gui thread %.1f; %lld in %d s)\n",
              static_cast<double>(processTotal) / seconds, static_cast<double>(guiThread) / seconds,
              processTotal, seconds);
  std::printf("event_thread_wakeups_idle %lld in %d s (every thread the open started)\n",
              portThreads, seconds);
  recorder.Stop();
  return 0;
}
