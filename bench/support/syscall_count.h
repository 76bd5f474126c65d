// System calls of a running process, every thread and child of it, counted
// by name (strace -f -c attached for the length of a run).
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

namespace bench {

class SyscallCount {
 public:
  // Attaches to `pid` and waits until every thread of it is traced; the
  // summary goes to `summaryPath`.
  SyscallCount(pid_t pid, std::string summaryPath);
  ~SyscallCount();
  SyscallCount(const SyscallCount&) = delete;
  SyscallCount& operator=(const SyscallCount&) = delete;

  bool Ok() const { return strace_ > 0 && attached_; }
  // Detaches; the calls made meanwhile, by name.
  std::map<std::string, long long> Finish();

 private:
  pid_t strace_ = -1;
  bool attached_ = false;
  std::string summaryPath_;
};

}  // namespace bench
