#include "tests/support/virtual_port.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

namespace test_support {

namespace {

bool IsTerminal(const std::string& link) {
  struct stat st {};
  return ::stat(link.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

}  // namespace

VirtualPort::VirtualPort(std::string portLink, std::string farLink, const std::string& log)
    : portLink_(std::move(portLink)), farLink_(std::move(farLink)) {
  std::vector<std::string> args = {"socat", "pty,raw,echo=0,link=" + portLink_,
                                   "pty,raw,echo=0,link=" + farLink_};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const char* output = log.empty() ? "/dev/null" : log.c_str();
  const int outFd = ::open(output, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    // socat ends with the test, also when the test dies: its links go too.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    ::dup2(nullFd, 0);
    ::dup2(outFd, 1);
    ::dup2(outFd, 2);
    ::execvp("socat", argv.data());
    ::_exit(127);
  }
  if (outFd >= 0) ::close(outFd);
  if (nullFd >= 0) ::close(nullFd);
  if (pid_ < 0) return;
  // socat makes the links once both terminals exist; nothing announces it.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end &&
         !(IsTerminal(portLink_) && IsTerminal(farLink_))) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {  // socat gave up (or is missing)
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

VirtualPort::~VirtualPort() {
  Kill();
  // socat removes its links as it ends; these names are the test's alone.
  ::unlink(portLink_.c_str());
  ::unlink(farLink_.c_str());
}

bool VirtualPort::Ready() const {
  return pid_ > 0 && IsTerminal(portLink_) && IsTerminal(farLink_);
}

void VirtualPort::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
  pid_ = -1;
}

}  // namespace test_support
