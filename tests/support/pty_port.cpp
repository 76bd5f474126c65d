/*
 * Opens a pseudo-terminal pair, links its slave into a folder and feeds bytes in through the
 * master. Both constructors end in Make, whose failure shows as a master of -1 or an empty link.
 * The other methods work on the two descriptors, which closing sets back to -1.
 */
#include "tests/support/pty_port.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace test_support {

// own_ is declared ahead of folder_, so the folder exists before its path is read.
PtyPort::PtyPort() : own_(std::in_place), folder_(own_->Path()), name_("ttyV0") { Make(); }

PtyPort::PtyPort(const std::string& folder, const std::string& name)
    : folder_(folder), name_(name) {
  Make();
}

void PtyPort::Make() {
  char slaveName[256] = {};
  if (::openpty(&master_, &slave_, slaveName, nullptr, nullptr) != 0) {
    master_ = slave_ = -1;
    return;
  }
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  slavePath_ = slaveName;
  const std::string link = folder_ + "/" + name_;
  // If the name is taken, symlink fails and link_ stays empty, so the destructor leaves that entry
  // alone.
  if (::symlink(slavePath_.c_str(), link.c_str()) == 0) link_ = link;
}

PtyPort::~PtyPort() {
  if (!link_.empty()) ::unlink(link_.c_str());
  CloseMaster();
  CloseSlave();
}

void PtyPort::MakeRaw() {
  for (const int fd : {slave_, master_}) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) continue;
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
  }
}

void PtyPort::Send(const std::string& bytes) {
  std::size_t done = 0;
  // A short write goes on from `done`: 4 of 10 bytes taken leaves 6 for the next round.
  while (done < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw std::system_error(errno, std::generic_category(), "write into the pty master");
    done += static_cast<std::size_t>(n);
  }
}

bool PtyPort::WaitQueued(int count) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    int queued = 0;
    // On a closed slave the ioctl fails each time, so the wait runs out and gives false.
    if (::ioctl(slave_, TIOCINQ, &queued) == 0 && queued >= count) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void PtyPort::CloseMaster() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

void PtyPort::CloseSlave() {
  if (slave_ >= 0) ::close(slave_);
  slave_ = -1;
}

}  // namespace test_support
