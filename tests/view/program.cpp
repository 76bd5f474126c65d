/*
 * Runs a program as a child with its two output streams sent to files, and turns its end into one
 * number. RunToEnd and Background share the same path: Start puts the emulator in place, forks and
 * executes, then StatusOf polls for the end through Eventually and kills a child that outstays the
 * limit. The output is read back from the files by name, so no pipe can fill up and stall the
 * child.
 */
#include "tests/view/program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <thread>

#include "tests/support/program_command.h"
#include "tests/support/whole_file.h"

namespace view_test {

namespace {

// The slash is part of the name, so "/build/tessrin-view" matches, while a bare "tessrin-view" or
// "/build/tessrin-view-old" does not.
bool OurProgram(const std::string& word) {
  for (const std::string name : {"/tessrin-view", "/tessrin-record"}) {
    if (word.size() >= name.size() &&
        word.compare(word.size() - name.size(), name.size(), name) == 0)
      return true;
  }
  return false;
}

// In a cross build our programs run behind the emulator that runs the
// tests, also where a host tool (env, a shell command line) starts them.
std::vector<std::string> BehindTheEmulator(const std::vector<std::string>& args) {
  // The last word is the program asked for, here empty; what stands before it is the emulator.
  // Nothing before it means the arguments run as they are.
  std::vector<std::string> emulator = test_support::ProgramCommand("");
  emulator.pop_back();
  if (emulator.empty()) return args;
  std::string prefix;
  for (const std::string& word : emulator) {
    prefix += word;
    prefix += ' ';
  }
  std::vector<std::string> all;
  for (const std::string& arg : args) {
    if (OurProgram(arg)) {
      all.insert(all.end(), emulator.begin(), emulator.end());
      all.push_back(arg);
    } else if (arg.find(' ') != std::string::npos) {
      // An argument with a space is taken as a shell command line and rebuilt word by word, which
      // turns each run of white space into one space.
      std::istringstream words(arg);
      std::string word, line;
      while (words >> word) {
        if (!line.empty()) line += ' ';
        if (OurProgram(word)) line += prefix;
        line += word;
      }
      all.push_back(line);
    } else {
      all.push_back(arg);
    }
  }
  return all;
}

pid_t Start(const std::vector<std::string>& args, const std::string& cwd, const std::string& out,
            const std::string& err) {
  std::vector<std::string> all = BehindTheEmulator(args);
  // The pointers lead into the strings of `all`, which must stay unchanged until execv has read
  // them.
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Ignored signals stay ignored across exec, so they go back to their defaults here.
    for (const int signal : {SIGINT, SIGHUP, SIGTERM, SIGPIPE}) ::signal(signal, SIG_DFL);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(outFd);
  ::close(errFd);
  return pid;
}

int StatusOf(pid_t pid) {
  int status = 0;
  // Polling with WNOHANG keeps the limit in force; a blocking waitpid would wait on a hung child
  // forever.
  const bool ended = Eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool Eventually(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

Ran RunToEnd(const std::vector<std::string>& args, const std::string& cwd) {
  char outName[] = "/tmp/tessrin-view-out-XXXXXX";
  char errName[] = "/tmp/tessrin-view-err-XXXXXX";
  ::close(::mkstemp(outName));
  ::close(::mkstemp(errName));
  Ran ran;
  ran.status = StatusOf(Start(args, cwd, outName, errName));
  // Read only after StatusOf has seen the child end.
  ran.out = test_support::ReadWholeFile(outName);
  ran.err = test_support::ReadWholeFile(errName);
  ::unlink(outName);
  ::unlink(errName);
  return ran;
}

Background::Background(const std::vector<std::string>& args, const std::string& cwd,
                       std::string out, std::string err)
    : out_(std::move(out)), err_(std::move(err)) {
  pid_ = Start(args, cwd, out_, err_);
}

Background::~Background() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    Wait();
  }
}

void Background::Signal(int signal) {
  if (pid_ > 0) ::kill(pid_, signal);
}

int Background::Wait() {
  if (pid_ <= 0) return -1;
  const int status = StatusOf(pid_);
  // Once reaped, the number may belong to another process, so Signal and the destructor must find
  // it gone.
  pid_ = -1;
  return status;
}

std::string Background::Out() const { return test_support::ReadWholeFile(out_); }
std::string Background::Err() const { return test_support::ReadWholeFile(err_); }

}  // namespace view_test
