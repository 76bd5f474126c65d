/*
 * Starts child processes with posix_spawnp and collects their exit statuses and output. Spawn
 * builds the argument and environment arrays and returns a pid, which the caller hands to Reap or
 * Stop later, or the ended child stays a zombie. Run joins the steps for a short command: it
 * spawns, reads a pipe to its end and only then reaps. Descriptors opened here are close-on-exec,
 * so a child gets them only through SpawnOptions::fds.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

extern char** environ;

namespace bench {

namespace {

// The null-terminated array of C strings exec takes; `texts` must outlive it.
std::vector<char*> CStrings(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  // The pointers go into the strings' own buffers, so `texts` must not be changed or resized
  // afterwards either.
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

int CreateOutputFile(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

pid_t Spawn(const std::vector<std::string>& args, const SpawnOptions& options) {
  std::vector<std::string> envText;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // With DISPLAY=:99 in options.env, an inherited DISPLAY=:0 is left out here, so the child sees
    // one value for the name and not two.
    if (options.env.count(entry.substr(0, entry.find('='))) == 0) envText.push_back(entry);
  }
  for (const auto& [name, value] : options.env) envText.push_back(name + "=" + value);
  std::vector<std::string> argText = args;
  const std::vector<char*> envp = CStrings(envText);
  const std::vector<char*> argv = CStrings(argText);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy dup2 makes is not close-on-exec, which is how a close-on-exec descriptor of ours
  // stays open in the child.
  for (const auto& [child, ours] : options.fds)
    posix_spawn_file_actions_adddup2(&actions, ours, child);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (options.ownGroup) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  pid_t pid = -1;
  // posix_spawnp returns its error instead of setting errno, and `pid` is unspecified after a
  // failure, hence the reset.
  if (posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int Reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Stop(pid_t pid) {
  // To kill, 0 or a negative pid means a whole group or every process it may signal, so a failed
  // Spawn's -1 must not get there.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  Reap(pid);
}

int Run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
        std::string* out) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  SpawnOptions options;
  options.fds = {{0, null}, {1, fds[1]}, {2, null}};
  options.env = env;
  const pid_t pid = Spawn(args, options);
  ::close(fds[1]);
  ::close(null);
  std::string text;
  char buffer[4096];
  // Read gives 0 only once all copies of the write end are closed, ours included. Draining before
  // Reap matters: a child whose output fills the pipe would block in write and never exit.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  if (out != nullptr) *out = text;
  return pid > 0 ? Reap(pid) : -1;
}

bool Installed(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace bench
