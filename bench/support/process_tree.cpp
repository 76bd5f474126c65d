/*
 * Measures what a process tree costs by taking two snapshots from /proc and subtracting them.
 * ReadTree finds the root's descendants through the parent ids, then reads the counters of each
 * thread into one map keyed by thread id. Difference matches the two maps by that id and sums the
 * result in total and by thread name. Processes and threads may end during a scan, so unreadable
 * entries yield defaults instead of errors.
 */
#include "support/process_tree.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace bench {

namespace fs = std::filesystem;

namespace {

// The parent of `pid` from /proc/PID/stat (its 4th field, after the name in
// parentheses, which may hold anything).
long ParentOf(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string text;
  std::getline(stat, text);
  // The last parenthesis ends the name: "42 (a) b) S 7" leaves " S 7", so the state is S and the
  // parent 7.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 1));
  std::string state;
  long parent = -1;
  rest >> state >> parent;
  return parent;
}

// One pass over /proc groups the pids by parent; the tree is then collected level by level from
// the root, which is itself the first element.
std::vector<long> TreeOf(pid_t root) {
  std::map<long, std::vector<long>> children;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    children[ParentOf(name)].push_back(std::atol(name.c_str()));
  }
  std::vector<long> tree{root};
  // The loop goes by index because push_back may move the vector's storage while it is being
  // walked.
  for (std::size_t i = 0; i < tree.size(); ++i) {
    for (long child : children[tree[i]]) tree.push_back(child);
  }
  return tree;
}

void ReadThreads(long pid, TreeReading& into) {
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
      // Both tests match at position 0 only, so "voluntary" is not found inside "nonvoluntary".
      // With 30 voluntary and 5 nonvoluntary switches, `switches` becomes 35 and `involuntary` 5.
      const bool involuntary = line.rfind("nonvoluntary_ctxt_switches:", 0) == 0;
      if (involuntary || line.rfind("voluntary_ctxt_switches:", 0) == 0) {
        const long long n = std::atoll(line.c_str() + line.find(':') + 1);
        t.switches += n;
        if (involuntary) t.involuntary += n;
      }
    }
    into[std::atol(entry.path().filename().c_str())] = t;
  }
}

}  // namespace

TreeReading ReadTree(pid_t pid) {
  TreeReading threads;
  for (long p : TreeOf(pid)) ReadThreads(p, threads);
  return threads;
}

TreeCost Difference(const TreeReading& before, const TreeReading& after) {
  TreeCost cost;
  const ThreadReading zero;
  // Only threads present in the later reading are visited; one that ended in between adds nothing
  // to the cost.
  for (const auto& [tid, now] : after) {
    const auto then = before.find(tid);
    const ThreadReading& old = then == before.end() ? zero : then->second;
    const double cpu = static_cast<double>(now.cpuNs - old.cpuNs) / 1e9;
    const long long switches = now.switches - old.switches;
    cost.cpuSeconds += cpu;
    cost.switches += switches;
    cost.involuntary += now.involuntary - old.involuntary;
    // Threads that share a name are added up under it.
    cost.cpuSecondsByThread[now.name] += cpu;
    cost.switchesByThread[now.name] += switches;
  }
  return cost;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

}  // namespace bench
