/*
 * Answers the recorder's questions about paths, descriptors, local time and error codes with
 * direct POSIX calls. MakeSystemPlatform hands out an object that owns the platform layer and
 * lends its file system. The error functions take errno values, and a failed path or descriptor
 * query reads as missing or false instead of being reported.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <ctime>

#include "platform/linux/linux_platform.h"
#include "recorder/split_naming.h"
#include "recorder/system.h"

namespace recorder {

namespace {

class LinuxSystemPlatform : public SystemPlatform {
 public:
  explicit LinuxSystemPlatform(cport::MainThread& mainThread) : platform_(&mainThread) {}
  fileio::FileSystem& Files() override { return platform_.Files(); }

 private:
  platform_linux::LinuxPlatform platform_;
};

}  // namespace

const char* const kPathDelimiters = "/";

std::unique_ptr<SystemPlatform> MakeSystemPlatform(cport::MainThread& mainThread) {
  return std::make_unique<LinuxSystemPlatform>(mainThread);
}

FileKind KindOf(const std::string& path) {
  struct stat st {};
  // stat follows links: a link to a file is Regular, a dangling one Missing. Any other failure,
  // such as a folder that may not be searched, is Missing too.
  if (::stat(path.c_str(), &st) != 0) return FileKind::Missing;
  if (S_ISREG(st.st_mode)) return FileKind::Regular;
  if (S_ISDIR(st.st_mode)) return FileKind::Folder;
  if (S_ISFIFO(st.st_mode)) return FileKind::Fifo;
  return FileKind::Other;
}

std::chrono::seconds LocalUtcOffset(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  ::localtime_r(&t, &local);
  // Seconds east of UTC with daylight saving at `when` included: 7200 for UTC+2.
  return std::chrono::seconds(local.tm_gmtoff);
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool StandardOutputIs(const std::string& path) {
  struct stat out {};
  struct stat file {};
  // Device and inode together identify a file, so another spelling or a hard link matches too.
  return ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(path.c_str(), &file) == 0 &&
         out.st_dev == file.st_dev && out.st_ino == file.st_ino;
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

bool RedrawsInPlace(int fd) { return ::isatty(fd) == 1; }

std::string SystemErrorText(int32_t error) {
  return error > 0 ? std::strerror(error) : "unknown error";
}

bool IsFileExistsError(int32_t error) { return error == EEXIST; }

bool IsMissingPortError(int32_t error) {
  // EIO counts as missing here, while PortOpenErrorText gives it the general text.
  return error == ENOENT || error == ENODEV || error == ENXIO || error == EIO;
}

std::string PortOpenErrorText(int32_t error) {
  if (error == EBUSY || error == EWOULDBLOCK) return "busy: another program holds the port";
  if (error == ENOENT || error == ENODEV || error == ENXIO) return "no such port";
  if (error == EACCES || error == EPERM) return "permission denied (is the user in group dialout?)";
  return "cannot open: " + SystemErrorText(error);
}

}  // namespace recorder
