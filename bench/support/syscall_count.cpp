/*
 * Counts the system calls of a live process by attaching strace and parsing the summary it leaves.
 * The constructor spawns strace and polls /proc until the threads report a tracer; Finish
 * interrupts strace, reaps it and reads the file. A positive strace_ means there is a child still
 * to end: Finish resets it, so a second call returns an empty map and the destructor has nothing
 * left to do.
 */
#include "support/syscall_count.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/child_process.h"

namespace bench {

namespace {

// Whether every thread of `pid` has a tracer.
bool AllTraced(pid_t pid) {
  std::error_code ec;
  // Without this flag, a process that has gone and lists no threads would pass as traced.
  bool any = false;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream status(entry.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("TracerPid:", 0) != 0) continue;
      if (std::atol(line.c_str() + 10) == 0) return false;
      any = true;
    }
  }
  return any;
}

}  // namespace

SyscallCount::SyscallCount(pid_t pid, std::string summaryPath)
    : summaryPath_(std::move(summaryPath)) {
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  SpawnOptions options;
  options.fds = {{0, null}, {1, null}, {2, null}};
  strace_ = Spawn({"strace", "-f", "-c", "-o", summaryPath_, "-p", std::to_string(pid)}, options);
  ::close(null);
  // Attaching is the condition; the limit only gives up on a strace that
  // never attaches.
  for (int i = 0; strace_ > 0 && i < 1000 && !attached_; ++i) {
    attached_ = AllTraced(pid);
    if (!attached_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

SyscallCount::~SyscallCount() {
  if (strace_ > 0) Finish();
}

std::map<std::string, long long> SyscallCount::Finish() {
  std::map<std::string, long long> calls;
  if (strace_ <= 0) return calls;
  ::kill(strace_, SIGINT);
  // strace writes the summary as it ends, so the file is read only after this wait.
  Reap(strace_);
  strace_ = -1;
  // "% time  seconds  usecs/call  calls  [errors]  syscall", then "total".
  std::ifstream in(summaryPath_);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    // The errors column is blank when there were none, hence five or six fields; the count is f[3]
    // either way. The row of dashes also has six fields and is dropped by the digit test on the
    // first.
    if ((f.size() != 5 && f.size() != 6) || f.back() == "total" ||
        f[0].find_first_not_of("0123456789.") != std::string::npos)
      continue;
    calls[f.back()] += std::atoll(f[3].c_str());
  }
  return calls;
}

}  // namespace bench
