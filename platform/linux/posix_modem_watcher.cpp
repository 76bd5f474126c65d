#include "platform/linux/posix_modem_watcher.h"

#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "platform/linux/event_fd.h"

namespace platform_linux {

namespace {

// A real-time signal nobody else in this program uses; its only job is to
// break TIOCMIWAIT.
int WakeSignal() { return SIGRTMIN + 6; }

void IgnoreWake(int) {}

void InstallWakeHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_handler = IgnoreWake;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the ioctl must return EINTR
    sigaction(WakeSignal(), &action, nullptr);
  });
}

}  // namespace

ModemLineWatcher::ModemLineWatcher(int ttyFd, int notifyFd, unsigned lines)
    : ttyFd_(ttyFd), notifyFd_(notifyFd), lines_(lines) {
  InstallWakeHandler();
  thread_ = std::thread([this] { Run(); });
}

ModemLineWatcher::~ModemLineWatcher() {
  stop_ = true;
  std::unique_lock lock(mutex_);
  // The signal can arrive just before the thread enters the ioctl, where it
  // is lost; so it is repeated until the thread is out.
  while (!done_) {
    pthread_kill(thread_.native_handle(), WakeSignal());
    exited_.wait_for(lock, std::chrono::milliseconds(5));
  }
  lock.unlock();
  thread_.join();
}

void ModemLineWatcher::Run() {
  while (!stop_) {
    const int r = ioctl(ttyFd_, TIOCMIWAIT, static_cast<unsigned long>(lines_));
    if (stop_) break;
    if (r == 0) {
      RaiseEventFd(notifyFd_);
      continue;
    }
    if (errno == EINTR) continue;
    // EIO after a hang-up (which the epoll set reports itself) or a driver
    // without the wait: nothing more to watch.
    break;
  }
  std::lock_guard lock(mutex_);
  done_ = true;
  exited_.notify_all();
}

}  // namespace platform_linux
