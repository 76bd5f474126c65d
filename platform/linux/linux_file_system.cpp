#include "platform/linux/linux_file_system.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <random>

#include "platform/linux/event_fd.h"
#include "platform/linux/plain_calls.h"

// A recording runs for days: a 32-bit offset would end it at 2 GiB.
static_assert(sizeof(off_t) == 8,
              "build with -D_FILE_OFFSET_BITS=64 (the top CMakeLists.txt sets it)");

namespace platform_linux {

namespace {

fileio::OsError Errno() { return errno != 0 ? errno : EIO; }

// A name with a NUL byte in it would reach the system cut short at the NUL,
// naming another file: such a name names nothing.
bool Nameable(const std::string& path) { return path.find('\0') == std::string::npos; }

// Writes everything at `offset`, resuming after partial writes and
// interruptions.
fileio::OsError WriteAllAt(int fd, const char* data, std::size_t size, off_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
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

// Only a regular file is ever read or replaced. A device, a FIFO or a socket
// (a settings file linked to /dev/null, say) is neither read, which could
// block or never end, nor replaced, which would put a file in its place.
// ENXIO is what opening a FIFO or a socket for writing gives as well.
fileio::OsError RegularOnly(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return 0;
  return S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
}

// The same file as `expected` (not another one put there meanwhile).
bool SameNode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A folder that refuses a new name: the file itself may still be writable.
bool FolderRefuses(fileio::OsError error) { return error == EACCES || error == EPERM; }

// Writes the file's new contents over its old ones, for a file whose folder
// takes no temporary file. The part beyond the old end goes first: when the
// disk is full, the write stops there, and the file is cut back to its old
// length with none of its old bytes changed.
fileio::OsError WriteInPlace(const std::string& target, const std::string& contents,
                             const struct stat& original) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Errno();
  struct stat st {};
  fileio::OsError error = ::fstat(fd, &st) != 0 ? Errno() : RegularOnly(st);
  if (error == 0 && !SameNode(st, original)) error = EAGAIN;
  const auto oldSize = static_cast<std::size_t>(error == 0 ? st.st_size : 0);
  if (error == 0 && contents.size() > oldSize) {
    error = WriteAllAt(fd, contents.data() + oldSize, contents.size() - oldSize,
                       static_cast<off_t>(oldSize));
    if (error != 0) {
      // No old byte has changed; a file that cannot be cut back keeps a
      // tail of new bytes beyond its old end.
      const bool cutBack = ::ftruncate(fd, static_cast<off_t>(oldSize)) == 0;
      static_cast<void>(cutBack);
    }
  }
  if (error == 0) error = WriteAllAt(fd, contents.data(), std::min(oldSize, contents.size()), 0);
  if (error == 0 && contents.size() < oldSize &&
      ::ftruncate(fd, static_cast<off_t>(contents.size())) != 0) {
    error = Errno();
  }
  if (error == 0 && ::fsync(fd) != 0) error = Errno();
  if (::close(fd) != 0 && error == 0) error = Errno();
  return error;
}

// The folder a path's last name lies in.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The kernel's rule for links in sticky folders that every user may write
// (/tmp), kept whether or not the system enforces it (fs.protected_symlinks):
// such a link is followed only when its owner is this process's user or the
// folder's owner. `path` names a link.
fileio::OsError PlantedLinkRefusal(const std::string& path) {
  struct stat link {};
  struct stat folder {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return 0;
  if (::stat(FolderOf(path).c_str(), &folder) != 0) return Errno();
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  if (shared && link.st_uid != ::geteuid() && link.st_uid != folder.st_uid) return EACCES;
  return 0;
}

// Opens for writing, never waiting: a FIFO without a reader gives ENXIO at
// once. A link goes through PlantedLinkRefusal first; the link itself cannot
// be swapped meanwhile once it passed (its owner or the folder's owner
// made it, and a sticky folder lets no other user remove it).
int OpenWithoutWaiting(const std::string& path, int flags, fileio::OsError& error) {
  flags |= O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags | O_NOFOLLOW, 0666);
  if (fd < 0 && errno == ELOOP) {
    error = PlantedLinkRefusal(path);
    if (error != 0) return -1;
    fd = ::open(path.c_str(), flags, 0666);
  }
  if (fd < 0) {
    error = Errno();
    return -1;
  }
  // A FIFO stays non-blocking: its writes wait in poll, where a stop can end
  // the wait (WriteFile). Everything else is written as usual.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  }
  error = 0;
  return fd;
}

}  // namespace

fileio::OsError LinuxFileSystem::ReadFile(const std::string& path, std::string& contents) {
  contents.clear();
  if (!Nameable(path)) return EINVAL;
  // Looked at before it is opened: opening a device can have effects of its
  // own (a serial port raises its lines), and a FIFO would block.
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) return Errno();
  if (const fileio::OsError error = RegularOnly(before)) return error;
  if (before.st_size > static_cast<off_t>(fileio::kMaxReadFileSize)) return EFBIG;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Errno();
  struct stat st {};
  fileio::OsError error = ::fstat(fd, &st) != 0 ? Errno() : RegularOnly(st);
  if (error == 0)
    contents.reserve(
        static_cast<std::size_t>(std::min<off_t>(st.st_size, fileio::kMaxReadFileSize)));
  char buffer[65536];
  while (error == 0) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = Errno();
      break;
    }
    if (n == 0) break;
    // A file that grows while it is read is bounded all the same.
    if (contents.size() + static_cast<std::size_t>(n) > fileio::kMaxReadFileSize) {
      error = EFBIG;
      break;
    }
    contents.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (error != 0) {
    contents.clear();
    contents.shrink_to_fit();
  }
  return error;
}

bool LinuxFileSystem::IsNotFound(fileio::OsError error) const { return error == ENOENT; }

bool LinuxFileSystem::IsNotRegularFile(fileio::OsError error) const { return error == ENXIO; }

fileio::OsError LinuxFileSystem::ReplaceFile(const std::string& path, const std::string& contents) {
  if (!Nameable(path)) return EINVAL;
  const std::string target = ResolveTarget(path);

  struct stat original {};
  const bool exists = ::stat(target.c_str(), &original) == 0;
  if (exists) {
    if (const fileio::OsError error = RegularOnly(original)) return error;
    // Read-only is a file without any write permission: refused for root
    // too, whom no access test refuses. Renaming over a file needs only the
    // folder's permission, so the file's own is checked here.
    if ((original.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return EACCES;
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return Errno();
  } else if (errno != ENOENT) {
    return Errno();
  }

  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = TemporaryName(target);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) {
      const fileio::OsError error = Errno();
      return exists && FolderRefuses(error) ? WriteInPlace(target, contents, original) : error;
    }
  }
  if (fd < 0) return EEXIST;

  fileio::OsError error = WriteAllAt(fd, contents.data(), contents.size(), 0);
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
    // A sticky folder lets nobody but the owner rename over a file.
    return exists && FolderRefuses(error) ? WriteInPlace(target, contents, original) : error;
  }

  // Makes the rename itself durable. The file is complete either way (old or
  // new contents), so a folder that cannot be flushed is no failure.
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : target.substr(0, slash);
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

std::string LinuxFileSystem::UserConfigFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative value is to be ignored: it would name a different folder in
  // every working directory.
  if (config != nullptr && config[0] == '/') {
    std::string folder = config;
    if (folder.back() != '/') folder += '/';
    return folder;
  }
  std::string home;
  if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') {
    home = h;
  } else if (const passwd* user = ::getpwuid(::geteuid());
             user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/') {
    home = user->pw_dir;
  } else {
    return {};
  }
  if (home.back() != '/') home += '/';
  return home + ".config/";
}

bool LinuxFileSystem::MayWrite(const std::string& path) {
  return !path.empty() && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

bool LinuxFileSystem::FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && Nameable(path) && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool LinuxFileSystem::DirectoryExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && Nameable(path) && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

fileio::OsError LinuxFileSystem::MakeDirectory(const std::string& path) {
  if (!Nameable(path)) return EINVAL;
  return ::mkdir(path.c_str(), 0777) == 0 ? 0 : Errno();
}

fileio::OsError LinuxFileSystem::CreateOrTruncate(const std::string& path,
                                                  fileio::FileHandle& file) {
  file = fileio::kNoFile;
  if (!Nameable(path)) return EINVAL;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Errno();
  file = fd;
  WatchName(file);
  return 0;
}

fileio::OsError LinuxFileSystem::OpenForWriting(const std::string& path, fileio::WriteMode mode,
                                                fileio::FileHandle& file, uint64_t& size) {
  file = fileio::kNoFile;
  size = 0;
  if (!Nameable(path)) return EINVAL;
  int flags = O_WRONLY | O_CREAT;
  switch (mode) {
    case fileio::WriteMode::Truncate:
      flags |= O_TRUNC;
      break;
    case fileio::WriteMode::Append:
      flags |= O_APPEND;
      break;
    case fileio::WriteMode::CreateNew:
      flags |= O_EXCL;
      break;
  }
  fileio::OsError error = 0;
  const int fd = OpenWithoutWaiting(path, flags, error);
  if (fd < 0) return error;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) size = static_cast<uint64_t>(st.st_size);
  file = fd;
  WatchName(file);
  return 0;
}

fileio::OsError LinuxFileSystem::OpenStandardOutput(fileio::FileHandle& file) {
  file = fileio::kNoFile;
  // A pipe opened anew is a file description of this process alone: it can
  // be made non-blocking (WriteFile) without changing the one that the shell
  // or the other writers of the pipe share. Where that fails (no /proc, a
  // reader gone already), the duplicate below is written as usual.
  struct stat st {};
  if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode)) {
    const int own = ::open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own >= 0) {
      file = own;
      return 0;
    }
  }
  const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return Errno();
  file = fd;
  WatchName(file);
  return 0;
}

fileio::OsError LinuxFileSystem::FlushFile(fileio::FileHandle file) {
  if (file < 0 || file > INT_MAX) return EBADF;
  const int fd = static_cast<int>(file);
  if (::fsync(fd) == 0) return 0;
  const fileio::OsError error = Errno();
  // A pipe, a socket, a terminal or a device such as /dev/null refuses to be
  // synced: it holds nothing that a sync could keep.
  struct stat st {};
  if ((error == EINVAL || error == ENOTSUP || error == EROFS) && ::fstat(fd, &st) == 0 &&
      !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    return 0;
  }
  return error;
}

fileio::OsError LinuxFileSystem::FlushDiskOf(const std::string& path) {
  if (!Nameable(path)) return EINVAL;
  // Read-only and without waiting: only a descriptor of the file system is
  // needed (a FIFO or a device would do nothing here).
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Errno();
  const fileio::OsError error = ::syncfs(fd) == 0 ? 0 : Errno();
  ::close(fd);
  return error;
}

bool LinuxFileSystem::SameFile(fileio::FileHandle a, fileio::FileHandle b) {
  if (a < 0 || a > INT_MAX || b < 0 || b > INT_MAX) return false;
  struct stat first {};
  struct stat second {};
  return ::fstat(static_cast<int>(a), &first) == 0 && ::fstat(static_cast<int>(b), &second) == 0 &&
         SameNode(first, second);
}

fileio::OsError LinuxFileSystem::WriteFile(fileio::FileHandle file, const void* data,
                                           std::size_t count, std::size_t& written) {
  written = 0;
  if (file < 0 || file > INT_MAX) return EBADF;
  const int fd = static_cast<int>(file);
  const char* bytes = static_cast<const char*>(data);
  // A regular file takes everything with the first write (a full disk: a
  // short write, and the next one says why). Only a non-blocking FIFO or
  // pipe ever answers EAGAIN.
  do {
    const ssize_t n = PlainWrite(fd, bytes + written, count - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return Errno();
    if (cancelled_.load(std::memory_order_relaxed)) return ECANCELED;
    pollfd ready[2] = {{fd, POLLOUT, 0}, {cancel_, POLLIN, 0}};
    if (::poll(ready, 2, -1) < 0 && errno != EINTR) return Errno();
    if ((ready[1].revents & POLLIN) != 0) return ECANCELED;
  } while (written < count);
  return 0;
}

void LinuxFileSystem::CancelWaitingWrites() {
  cancelled_.store(true, std::memory_order_relaxed);
  // Never cleared: every later wait sees it at once.
  if (cancel_ >= 0) RaiseEventFd(cancel_);
}

LinuxFileSystem::LinuxFileSystem() : cancel_(CreateEventFd()) {}

LinuxFileSystem::~LinuxFileSystem() {
  if (cancel_ >= 0) ::close(cancel_);
}

fileio::OsError LinuxFileSystem::CloseFile(fileio::FileHandle file) {
  if (file < 0 || file > INT_MAX) return EBADF;
  UnwatchName(file);
  // Linux releases the descriptor even when close reports an error; it
  // must not be closed again.
  return ::close(static_cast<int>(file)) == 0 ? 0 : Errno();
}

fileio::OsError LinuxFileSystem::CheckFileName(fileio::FileHandle file, const std::string& path) {
  if (file < 0 || file > INT_MAX) return EBADF;
  if (!names_.NeedsLook(static_cast<int>(file))) return 0;
  return LookAtName(static_cast<int>(file), path);
}

fileio::OsError LinuxFileSystem::CheckFileNameBeforeWrite(fileio::FileHandle file,
                                                          const std::string& path) {
  if (file < 0 || file > INT_MAX) return 0;
  if (!names_.ToldOfChange(static_cast<int>(file))) return 0;
  return LookAtName(static_cast<int>(file), path);
}

fileio::OsError LinuxFileSystem::LookAtName(int file, const std::string& path) {
  struct stat open {};
  if (::fstat(file, &open) != 0) return Errno();
  if (!S_ISREG(open.st_mode)) return 0;
  // Deleted: the open file has no name left anywhere.
  if (open.st_nlink == 0) return ENOENT;
  // Nothing under the name: the file was moved (it, or a folder above it)
  // and keeps what is written under its new name.
  struct stat named {};
  if (path.empty() || !Nameable(path) || ::stat(path.c_str(), &named) != 0) return 0;
  return SameNode(open, named) ? 0 : ENOENT;
}

void LinuxFileSystem::WatchName(fileio::FileHandle file) {
  if (file < 0 || file > INT_MAX) return;
  // A device or a FIFO is never checked: nothing to watch.
  struct stat st {};
  if (::fstat(static_cast<int>(file), &st) == 0 && S_ISREG(st.st_mode))
    names_.Add(static_cast<int>(file));
}

void LinuxFileSystem::UnwatchName(fileio::FileHandle file) {
  if (file < 0 || file > INT_MAX) return;
  names_.Remove(static_cast<int>(file));
}

}  // namespace platform_linux
