/*
 * Runs named pieces of test code in processes of their own by starting the test binary again with
 * `--soak-child`. On the parent's side ChildCommand builds the command line, Spawn starts it and a
 * pipe brings the output back. In the child, RunChildIfAsked finds the body in a map that static
 * ChildRegistration objects fill before main, so it must run ahead of the test framework. RunChild
 * blocks until the child ends, while RunningChild leaves it running and ends it with SIGTERM.
 */
#include "support/soak_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "tests/support/program_command.h"

extern char** environ;

namespace soak {

namespace fs = std::filesystem;

// ---------------------------------------------------------- child processes

namespace {

// posix_spawnp with stdin from /dev/null and stdout+stderr to `outFd` (or
// /dev/null when -1).
pid_t Spawn(const std::vector<std::string>& args, int outFd) {
  // posix_spawnp takes mutable char pointers, so they point into this copy, which must outlive the
  // call.
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outFd >= 0) {
    // The duplicates on 1 and 2 lose the close-on-exec flag that the pipe's own descriptors carry,
    // so they are all the child keeps of the pipe.
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, outFd, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = -1;
  // The error comes back as the return value. The search through PATH is what finds a bare name
  // such as `setpriv`.
  const int e = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return e == 0 ? pid : -1;
}

void EndProcess(pid_t& pid) {
  // kill() with 0 or -1 would signal a whole group of processes, so a child that never started
  // must stop here.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  pid = -1;
}

}  // namespace

std::map<std::string, ChildBody>& ChildBodies() {
  // Built on first use, because registrations in other source files may run before this file's own
  // statics are set up.
  static std::map<std::string, ChildBody> bodies;
  return bodies;
}

ChildRegistration::ChildRegistration(const std::string& name, ChildBody body) {
  ChildBodies()[name] = std::move(body);
}

std::optional<int> RunChildIfAsked(int argc, char** argv) {
  // `<binary> --soak-child hold-lock /tmp/tty` has argc 4 and gives the body {"/tmp/tty"}; without
  // a name the normal tests run.
  if (argc < 3 || std::string(argv[1]) != "--soak-child") return std::nullopt;
  const auto it = ChildBodies().find(argv[2]);
  if (it == ChildBodies().end()) {
    std::fprintf(stderr, "no child body named %s\n", argv[2]);
    return 2;
  }
  std::vector<std::string> args(argv + 3, argv + argc);
  try {
    return it->second(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "child %s: %s\n", argv[2], e.what());
    return 3;
  }
}

namespace {

std::string SelfPath() { return fs::read_symlink("/proc/self/exe").string(); }

std::vector<std::string> ChildCommand(const std::string& name, const std::vector<std::string>& args,
                                      bool unprivileged) {
  std::vector<std::string> command;
  if (unprivileged) {
    // The user changes before the test binary starts, so the body has no root rights at any point.
    // `--` ends setpriv's own options.
    command = {"setpriv", "--reuid=" + std::to_string(kNobody),
               "--regid=" + std::to_string(kNogroup), "--clear-groups", "--"};
  }
  const std::vector<std::string> self = test_support::ProgramCommand(SelfPath());
  command.insert(command.end(), self.begin(), self.end());
  command.push_back("--soak-child");
  command.push_back(name);
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

std::string ReadAll(int fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return out;
    }
  }
}

}  // namespace

ChildResult RunChild(const std::string& name, const std::vector<std::string>& args,
                     bool unprivileged) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
  pid_t pid = Spawn(ChildCommand(name, args, unprivileged), pipeFds[1]);
  ::close(pipeFds[1]);
  ChildResult result;
  if (pid <= 0) {
    ::close(pipeFds[0]);
    result.output = "could not start the child";
    return result;
  }
  // Reading comes before waitpid: a child that fills the pipe would otherwise block while the
  // parent waits for it. The end of the output is seen only because the parent has closed its own
  // write end.
  result.output = ReadAll(pipeFds[0]);
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  // A child killed by a signal gives -1, even if it printed output before.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

RunningChild::RunningChild(const std::string& name, const std::vector<std::string>& args) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
  pid_ = Spawn(ChildCommand(name, args, false), pipeFds[1]);
  ::close(pipeFds[1]);
  out_ = pipeFds[0];
}

RunningChild::~RunningChild() {
  Stop();
  if (out_ >= 0) ::close(out_);
}

bool RunningChild::WaitForLine(const std::string& line, std::chrono::seconds deadline) {
  const auto end = Clock::now() + deadline;
  // seen_ keeps all that was read, so a line split over two reads is found, and one that arrived
  // earlier is found at once.
  while (seen_.find(line + "\n") == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0 || out_ < 0) return false;
    pollfd p{out_, POLLIN, 0};
    // A timeout or an interrupted poll goes round again, and the time left is worked out afresh.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[256];
    const ssize_t n = ::read(out_, buffer, sizeof buffer);
    // End of file means that the child ended without writing the line, so waiting longer is no
    // use.
    if (n <= 0) return false;
    seen_.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// EndProcess sets pid_ to -1, which makes the destructor's call after an explicit Stop do nothing.
void RunningChild::Stop() { EndProcess(pid_); }

}  // namespace soak
