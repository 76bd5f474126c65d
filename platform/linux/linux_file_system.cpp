#include "platform/linux/linux_file_system.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <random>

namespace app::posix {

namespace {

OsError Errno() { return errno != 0 ? errno : EIO; }

// Writes everything, resuming after partial writes and interruptions.
OsError WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Errno();
    }
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// A fresh name beside `target` that no other writer picks: the process id,
// a per-process counter and a random part.
std::string TemporaryName(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937 random{std::random_device{}()};
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  return dir + "." + name + "." + std::to_string(::getpid()) + "." +
         std::to_string(counter.fetch_add(1)) + "." + std::to_string(random() & 0xFFFFFF) + ".tmp";
}

// The file a chain of links ends at, so that the file is replaced and the
// links stay; `path` itself when it is no link or the file does not exist.
std::string ResolveTarget(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
  return path;
}

}  // namespace

OsError LinuxFileSystem::ReadFile(const std::string& path, std::string& contents) {
  contents.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Errno();
  char buffer[65536];
  OsError error = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = Errno();
      break;
    }
    if (n == 0) break;
    contents.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (error != 0) contents.clear();
  return error;
}

bool LinuxFileSystem::IsNotFound(OsError error) const { return error == ENOENT; }

OsError LinuxFileSystem::ReplaceFile(const std::string& path, const std::string& contents) {
  const std::string target = ResolveTarget(path);

  struct stat original {};
  const bool exists = ::stat(target.c_str(), &original) == 0;
  if (exists) {
    if (S_ISDIR(original.st_mode)) return EISDIR;
    // Renaming over a file needs only the folder's permission; a file its
    // owner made read-only must still be refused.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return Errno();
  } else if (errno != ENOENT) {
    return Errno();
  }

  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = TemporaryName(target);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return Errno();
  }
  if (fd < 0) return EEXIST;

  OsError error = WriteAll(fd, contents);
  if (error == 0 && exists) {
    if (::fchmod(fd, original.st_mode & 07777) != 0) error = Errno();
    // Keeps the owner when another user's file is written by a privileged
    // process; an unprivileged writer cannot and need not.
    if (error == 0 && (original.st_uid != ::geteuid() || original.st_gid != ::getegid())) {
      if (::fchown(fd, original.st_uid, original.st_gid) != 0 && errno != EPERM) error = Errno();
    }
  }
  if (error == 0 && ::fsync(fd) != 0) error = Errno();
  if (::close(fd) != 0 && error == 0) error = Errno();
  if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = Errno();
  if (error != 0) {
    ::unlink(temp.c_str());
    return error;
  }

  // Makes the rename itself durable. The file is complete either way (old or
  // new contents), so a folder that cannot be flushed is no failure.
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return 0;
}

std::string LinuxFileSystem::ExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<std::size_t>(n));
}

bool LinuxFileSystem::FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool LinuxFileSystem::DirectoryExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

OsError LinuxFileSystem::MakeDirectory(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) == 0 ? 0 : Errno();
}

OsError LinuxFileSystem::CreateOrTruncate(const std::string& path, FileHandle& file) {
  file = kNoFile;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Errno();
  file = fd;
  return 0;
}

OsError LinuxFileSystem::WriteFile(FileHandle file, const void* data, std::size_t count,
                                   std::size_t& written) {
  written = 0;
  if (file < 0 || file > INT_MAX) return EBADF;
  ssize_t n;
  do {
    n = ::write(static_cast<int>(file), data, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Errno();
  written = static_cast<std::size_t>(n);
  return 0;
}

OsError LinuxFileSystem::CloseFile(FileHandle file) {
  if (file < 0 || file > INT_MAX) return EBADF;
  // Linux releases the descriptor even when close reports an error; it
  // must not be closed again.
  return ::close(static_cast<int>(file)) == 0 ? 0 : Errno();
}

}  // namespace app::posix
