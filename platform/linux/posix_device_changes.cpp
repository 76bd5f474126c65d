#include "platform/linux/posix_device_changes.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <set>
#include <vector>

#include "platform/linux/sysfs_port_source.h"
#include "platform/linux/udev_usb_watcher.h"

namespace platform_linux {

namespace {

// What the port list would offer now.
std::set<std::string> ListPorts(const std::string& sysClassTty, const std::string& dev) {
  std::set<std::string> ports;
  SysfsPortSource source(sysClassTty, dev);
  if (source.Open() != cport::kSourceOk) return ports;
  std::vector<char> name(4096);
  std::vector<uint8_t> data(4096);
  for (uint32_t index = 0;; ++index) {
    uint32_t nameLen = static_cast<uint32_t>(name.size());
    uint32_t dataLen = static_cast<uint32_t>(data.size());
    if (source.EnumValue(index, name.data(), nameLen, data.data(), dataLen) != cport::kSourceOk)
      break;
    if (dataLen > 0) ports.emplace(reinterpret_cast<const char*>(data.data()), dataLen - 1);
  }
  source.Close();
  return ports;
}

// Serial ports are named tty* (ttyS, ttyUSB, ttyACM, ttyAMA, the links of
// virtual ports) or rfcomm* (Bluetooth); /dev/tty itself is the caller's terminal.
bool LooksLikePort(const std::string& name) {
  return (name.rfind("tty", 0) == 0 && name.size() > 3) || name.rfind("rfcomm", 0) == 0;
}

void BroadcastPort(cport::DeviceChangeHub& hub, uintptr_t change, const std::string& port) {
  hub.Broadcast(change, cport::MakePortRecord(port));
}

}  // namespace

void BroadcastPortRemoval(cport::DeviceChangeHub& hub, const std::string& port) {
  BroadcastPort(hub, cport::kDeviceRemoveComplete, port);
}

// --- the device folder ---------------------------------------------------------------

DevNodeWatcher::DevNodeWatcher(cport::DeviceChangeHub& hub, std::string dev,
                               std::string sysClassTty)
    : hub_(hub), dev_(std::move(dev)), sysClassTty_(std::move(sysClassTty)) {
  inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0) {
    error_ = errno;
    return;
  }
  constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                               IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  if (::inotify_add_watch(inotify_, dev_.c_str(), kEvents) < 0) {
    error_ = errno;
    return;
  }
  stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop_ < 0) {
    error_ = errno;
    return;
  }
  // The watch stands before the first look, so no change falls between them.
  thread_ = std::thread(
      [this, known = ListPorts(sysClassTty_, dev_)]() mutable { Run(std::move(known)); });
}

DevNodeWatcher::~DevNodeWatcher() {
  if (thread_.joinable()) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(stop_, &one, sizeof one);
    thread_.join();
  }
  if (stop_ >= 0) ::close(stop_);
  if (inotify_ >= 0) ::close(inotify_);
}

void DevNodeWatcher::Run(std::set<std::string> known) {
  alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
  bool rootGone = false;
  std::set<std::string> gone;  // reported removed, their own event still to come
  while (!rootGone) {
    pollfd fds[2] = {{stop_, POLLIN, 0}, {inotify_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents != 0) return;
    // Everything that has piled up is one batch, and the folder is looked at
    // once for it.
    std::vector<std::string> removed;
    for (;;) {
      const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // EAGAIN: the batch is complete
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0) {
          rootGone = true;
        } else if ((event->mask & (IN_DELETE | IN_MOVED_FROM)) != 0 && event->len > 0) {
          removed.emplace_back(event->name);
        }
      }
    }
    // A removed link cannot be examined any more: a name that was a port, or
    // may have been one, is reported. Taken from `known` so that a port
    // back under the same name within the batch is reported as arriving. A
    // look at the folder may have seen a port gone before its event came;
    // that one was reported then.
    for (const std::string& name : removed) {
      const bool wasPort = known.erase(name) > 0;
      const bool reported = gone.erase(name) > 0;
      if (!reported && (wasPort || LooksLikePort(name)))
        BroadcastPort(hub_, cport::kDeviceRemoveComplete, name);
    }
    const std::set<std::string> now =
        rootGone ? std::set<std::string>() : ListPorts(sysClassTty_, dev_);
    for (const std::string& name : known) {
      if (now.count(name) == 0) {
        BroadcastPort(hub_, cport::kDeviceRemoveComplete, name);
        gone.insert(name);
      }
    }
    for (const std::string& name : now) {
      if (known.count(name) == 0) BroadcastPort(hub_, cport::kDeviceArrival, name);
      gone.erase(name);
    }
    known = now;
  }
}

// --- all sources together ------------------------------------------------------------

// The hub as the hang-up listeners reach it: cut when the sources stop, since
// the driver may keep its listener longer.
struct PosixDeviceChanges::HubLink {
  std::mutex mutex;
  cport::DeviceChangeHub* hub = nullptr;
};

PosixDeviceChanges::PosixDeviceChanges(cport::DeviceChangeHub& hub, DeviceChangeRoots roots)
    : link_(std::make_shared<HubLink>()),
      nodes_(std::make_unique<DevNodeWatcher>(hub, roots.dev, roots.sysClassTty)),
      usb_(std::make_unique<UdevUsbWatcher>(hub, roots.runUdev)) {
  link_->hub = &hub;
}

PosixDeviceChanges::~PosixDeviceChanges() {
  {
    std::lock_guard lock(link_->mutex);
    link_->hub = nullptr;
  }
  usb_.reset();
  nodes_.reset();
}

std::function<void(const std::string& port)> PosixDeviceChanges::HangupListener() const {
  return [link = link_](const std::string& port) {
    std::lock_guard lock(link->mutex);
    if (link->hub != nullptr) BroadcastPortRemoval(*link->hub, port);
  };
}

cport::OsError PosixDeviceChanges::NodeWatchError() const { return nodes_->Error(); }

bool PosixDeviceChanges::WatchesUsb() const { return usb_->Error() == 0; }

}  // namespace platform_linux
