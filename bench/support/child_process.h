// Programs a benchmark starts and ends: started with posix_spawnp, standard
// output optionally sent to a descriptor, ended by a signal and reaped.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

// -1 when the program could not be started.
pid_t StartProgram(const std::vector<std::string>& args, int stdoutFd = -1, int stderrFd = -1);
// Waits for the end; the exit status, or -1 after a signal.
int ReapProgram(pid_t pid);
// Sends `signal` and reaps.
int EndProgram(pid_t pid, int signal);

}  // namespace bench
