// CPU time and context switches of every thread of a process and of every
// process it started, read from /proc, and the machine's load average.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

struct ThreadReading {
  std::string name;  // the thread's comm
  long long cpuNs = 0;
  long long switches = 0;     // voluntary and involuntary
  long long involuntary = 0;  // preempted: the machine's load more than ours
};
// By thread id.
using TreeReading = std::map<long, ThreadReading>;

// `pid`, its threads and all its descendants' threads as they are now.
TreeReading ReadTree(pid_t pid);

struct TreeCost {
  double cpuSeconds = 0;
  long long switches = 0;
  long long involuntary = 0;
  // By thread name (thread ids differ from run to run).
  std::map<std::string, double> cpuSecondsByThread;
  std::map<std::string, long long> switchesByThread;
};
// What happened between two readings of one tree; threads that came meanwhile
// count from zero.
TreeCost Difference(const TreeReading& before, const TreeReading& after);

// /proc/loadavg's three averages, as printed there ("0.52 0.61 0.70").
std::string LoadAverage();

}  // namespace bench
