#include "platform/linux/posix_device_driver.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/serial_device.h"

namespace platform_linux {

PosixDeviceDriver::PosixDeviceDriver(std::string deviceRoot)
    : deviceRoot_(std::move(deviceRoot)), hangup_(std::make_shared<cport::LostListenerSlot>()) {}

cport::OsError PosixDeviceDriver::InvalidHandleError() const { return EBADF; }

void PosixDeviceDriver::SetHangupListener(std::function<void(const std::string& port)> listener) {
  hangup_->Set(std::move(listener));
}

namespace {

// A port is a node directly in the device folder; a settings file or a caller
// must not be able to name any other path.
bool IsNodeName(const std::string& port) {
  return !port.empty() && port != "." && port != ".." &&
         port.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

// Releases what Open took so far and gives its error.
cport::OsError GiveUp(int fd, bool exclusive, cport::OsError error) {
  if (exclusive) ioctl(fd, TIOCNXCL);
  close(fd);  // also releases the flock
  return error;
}

}  // namespace

cport::OsError PosixDeviceDriver::Open(const std::string& port,
                                       std::shared_ptr<cport::Device>& device) {
  device.reset();
  if (!IsNodeName(port)) return ENOENT;
  const std::string path = deviceRoot_ + "/" + port;
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  if (!isatty(fd)) return GiveUp(fd, false, ENOTTY);
  // Exclusive use. TIOCEXCL alone does not hold back root; flock does, between
  // every opener that asks, through links too. A port held elsewhere is busy.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    return GiveUp(fd, false, e == EWOULDBLOCK ? EBUSY : e);
  }
  if (ioctl(fd, TIOCEXCL) != 0) return GiveUp(fd, false, errno);

  // Raw mode: the terminal line discipline would eat, echo and hold back
  // bytes. Reads never block; they wait with poll(). VMIN 1 (as cfmakeraw
  // sets it) keeps an empty queue reading as EAGAIN rather than as 0 bytes.
  termios t{};
  if (tcgetattr(fd, &t) != 0) return GiveUp(fd, true, errno);
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &t) != 0) return GiveUp(fd, true, errno);
  // A fresh port has an empty input queue, whatever an earlier user left.
  if (tcflush(fd, TCIFLUSH) != 0) return GiveUp(fd, true, errno);

  std::shared_ptr<SerialDevice> opened;
  if (const cport::OsError e = SerialDevice::Create(fd, port, hangup_, opened); e != 0) return e;
  device = std::move(opened);
  return 0;
}

}  // namespace platform_linux
