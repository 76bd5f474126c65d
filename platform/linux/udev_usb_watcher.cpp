/*
 * Turns USB plug and unplug events from udev into device-change records broadcast on a hub. The
 * constructor sets up a filtered monitor and a stop eventfd, then starts a thread that polls both
 * and broadcasts from there. A setup step that fails leaves its code in error_ and no thread
 * starts. The destructor wakes the thread through the eventfd and joins it before closing that
 * descriptor. Without libudev, the constructor only stores ENOSYS.
 */
#include "platform/linux/udev_usb_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

#ifdef TESSRIN_HAVE_LIBUDEV
#include <libudev.h>
#endif

namespace platform_linux {

namespace {

// Accepts one to four hex digits and nothing else: "403" gives 0x0403, while "0x4" fails because
// parsing stops at the x. `value` is written only on success.
bool ParseHex16(std::string_view text, uint16_t& value) {
  if (text.empty() || text.size() > 4) return false;
  unsigned parsed = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed, 16);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  value = static_cast<uint16_t>(parsed);
  return true;
}

}  // namespace

// Vendor 0x0403, product 0x6001 and instance "1-2" give \\?\USB#VID_0403&PID_6001#1-2# followed by
// the class GUID. An empty instance becomes "0", so that part is never blank.
std::string UsbDevicePath(uint16_t vendorId, uint16_t productId, std::string_view instance) {
  std::string safe(instance.empty() ? std::string_view("0") : instance);
  // '#' separates the parts of the path, so one inside the instance would add a part: "A#1"
  // becomes "A_1".
  for (char& c : safe) {
    if (c == '#' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  char ids[32];
  std::snprintf(ids, sizeof ids, "VID_%04X&PID_%04X", vendorId, productId);
  return std::string(R"(\\?\USB#)") + ids + "#" + safe + "#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
}

// "403/6001/600" gives 0x0403 and 0x6001; whatever follows the second slash is ignored. When only
// the product part is bad, vendorId has already been overwritten, so use neither on false.
bool ParseUsbProduct(std::string_view product, uint16_t& vendorId, uint16_t& productId) {
  const size_t first = product.find('/');
  if (first == std::string_view::npos) return false;
  const size_t second = product.find('/', first + 1);
  const std::string_view pid = product.substr(
      first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
  return ParseHex16(product.substr(0, first), vendorId) && ParseHex16(pid, productId);
}

#ifdef TESSRIN_HAVE_LIBUDEV

struct UdevUsbWatcher::Monitor {
  // Setup can stop with only the context made, hence the null checks.
  ~Monitor() {
    if (monitor != nullptr) udev_monitor_unref(monitor);
    if (udev != nullptr) udev_unref(udev);
  }
  struct udev* udev = nullptr;
  struct udev_monitor* monitor = nullptr;
};

bool UdevUsbWatcher::Built() { return true; }

UdevUsbWatcher::UdevUsbWatcher(cport::DeviceChangeHub& hub, const std::string& runUdev)
    : hub_(hub) {
  struct stat st {};
  if (::stat(runUdev.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error_ = ENOENT;
    return;
  }
  auto monitor = std::make_unique<Monitor>();
  monitor->udev = udev_new();
  if (monitor->udev == nullptr) {
    error_ = errno != 0 ? errno : ENOMEM;
    return;
  }
  // "udev": what the daemon has finished with, so the properties are there.
  monitor->monitor = udev_monitor_new_from_netlink(monitor->udev, "udev");
  if (monitor->monitor == nullptr) {
    error_ = errno != 0 ? errno : ENOMEM;
    return;
  }
  if (const int r =
          udev_monitor_filter_add_match_subsystem_devtype(monitor->monitor, "usb", "usb_device");
      r < 0) {
    // These libudev calls return a negative errno value, unlike the two above, which return null.
    error_ = -r;
    return;
  }
  if (const int r = udev_monitor_enable_receiving(monitor->monitor); r < 0) {
    error_ = -r;
    return;
  }
  stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop_ < 0) {
    error_ = errno;
    return;
  }
  // Run reads monitor_ and stop_ at once, so both must be set before the thread starts.
  monitor_ = std::move(monitor);
  thread_ = std::thread([this] { Run(); });
}

void UdevUsbWatcher::Run() {
  const int fd = udev_monitor_get_fd(monitor_->monitor);
  for (;;) {
    pollfd fds[2] = {{stop_, POLLIN, 0}, {fd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The eventfd is never read, so once written it stays readable and the stop request cannot be
    // missed, even if it comes during a broadcast.
    if (fds[0].revents != 0) return;
    if ((fds[1].revents & (POLLERR | POLLNVAL)) != 0) return;
    while (udev_device* device = udev_monitor_receive_device(monitor_->monitor)) {
      const char* action = udev_device_get_action(device);
      const std::string_view what = action != nullptr ? action : "";
      // Other actions, such as "bind" or "change", give 0 and are dropped below.
      const uintptr_t change = what == "add"      ? cport::kDeviceArrival
                               : what == "remove" ? cport::kDeviceRemoveComplete
                                                  : 0;
      uint16_t vendor = 0, product = 0;
      const char* vid = udev_device_get_property_value(device, "ID_VENDOR_ID");
      const char* pid = udev_device_get_property_value(device, "ID_MODEL_ID");
      const char* kernelProduct = udev_device_get_property_value(device, "PRODUCT");
      // PRODUCT is tried when either ID property is absent or malformed. A vendor left over from a
      // half-parsed pair is not used, since known then depends on PRODUCT parsing whole.
      const bool known =
          (vid != nullptr && pid != nullptr && ParseHex16(vid, vendor) &&
           ParseHex16(pid, product)) ||
          (kernelProduct != nullptr && ParseUsbProduct(kernelProduct, vendor, product));
      if (change != 0 && known) {
        // Windows names a device without a serial number by where it is
        // plugged in; the bus path stands for that here.
        const char* serial = udev_device_get_property_value(device, "ID_SERIAL_SHORT");
        const char* place = udev_device_get_sysname(device);
        const std::string path = UsbDevicePath(
            vendor, product, serial != nullptr ? serial : (place != nullptr ? place : ""));
        hub_.Broadcast(change,
                       cport::MakeDeviceInterfaceRecord(cport::kUsbDeviceInterfaceClass, path));
      }
      // The device owns the strings read above, so it is released only after the path has been
      // built from them.
      udev_device_unref(device);
    }
  }
}

#else  // built without libudev

struct UdevUsbWatcher::Monitor {};

bool UdevUsbWatcher::Built() { return false; }

UdevUsbWatcher::UdevUsbWatcher(cport::DeviceChangeHub& hub, const std::string&)
    : hub_(hub), error_(ENOSYS) {}

void UdevUsbWatcher::Run() {}

#endif

UdevUsbWatcher::~UdevUsbWatcher() {
  // Joinable only if setup ran to its end, so stop_ is a valid descriptor here.
  if (thread_.joinable()) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(stop_, &one, sizeof one);
    thread_.join();
  }
  if (stop_ >= 0) ::close(stop_);
}

}  // namespace platform_linux
