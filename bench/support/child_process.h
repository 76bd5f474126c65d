// Starting the programs a benchmark measures or drives, and reading back what
// a short helper (xdotool, xdpyinfo) printed.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

struct SpawnOptions {
  // Descriptors of the child by number (0, 1, 2, 3...), each a copy of ours.
  std::map<int, int> fds;
  // Set in the child's environment besides ours.
  std::map<std::string, std::string> env;
  // A process group of its own: a signal meant for its group (picocom sends
  // one on its way out) stays there.
  bool ownGroup = true;
};

// Creates (or empties) `path` for a child to write into: a descriptor of
// ours to hand on through SpawnOptions::fds; -1 when it cannot be made.
int CreateOutputFile(const std::string& path);
// Starts `args` (looked up in PATH); -1 when it could not be started.
pid_t Spawn(const std::vector<std::string>& args, const SpawnOptions& options = {});
// Waits for `pid`; its exit status, or -1 when a signal ended it.
int Reap(pid_t pid);
// SIGTERM, then the wait.
void Stop(pid_t pid);
// Runs `args` to its end with `env` added; its exit status (-1: it could not
// start or a signal ended it), what it wrote to standard output into `out`.
int Run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
        std::string* out = nullptr);
// Whether `program` is found in PATH.
bool Installed(const std::string& program);

}  // namespace bench
