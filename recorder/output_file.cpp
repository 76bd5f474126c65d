/*
 * Decides whether an output path may be used, opens it, and later closes it. RefusalOf only looks
 * at the file system, and OpenOutput runs it again before it creates folders and opens, because
 * things may have changed since an earlier check. The flags given to open have the last word on an
 * existing file. Failures come back as text or an errno value, not as exceptions.
 */
#include "recorder/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

// A recording runs for days: a 32-bit offset would end it at 2 GiB.
static_assert(sizeof(off_t) == 8, "build with -D_FILE_OFFSET_BITS=64 (the top CMakeLists.txt sets it)");

namespace recorder {

namespace {

// The folder a path's file lies in; "." for a bare name.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/a.bin" the slash is at 0, so the substring would be empty, and stat fails on an empty
  // path.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool IsFolder(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::optional<std::string> RefusalOf(const std::string& path, Existing existing, bool makeFolders) {
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return path + " is a folder";
    if (existing == Existing::Refuse) {
      return path + " exists (use --append or --overwrite)";
    }
    return std::nullopt;
  }
  const std::string folder = FolderOf(path);
  if (!IsFolder(folder)) {
    // IsFolder is false both for a missing path and for one that is something else. The second
    // stat tells them apart: a file in the folder's place is refused even with makeFolders.
    struct stat fst{};
    if (::stat(folder.c_str(), &fst) == 0) return folder + " is not a folder";
    if (!makeFolders) return "folder " + folder + " does not exist (use --mkdir)";
  }
  return std::nullopt;
}

std::optional<OpenedFile> OpenOutput(const std::string& path, Existing existing, bool makeFolders,
                                     std::string& message) {
  if (const auto refusal = RefusalOf(path, existing, makeFolders)) {
    message = *refusal;
    return std::nullopt;
  }
  const std::string folder = FolderOf(path);
  if (makeFolders && !IsFolder(folder)) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
      message = "cannot create folder " + folder + ": " + error.message();
      return std::nullopt;
    }
  }
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  switch (existing) {
    case Existing::Refuse: flags |= O_EXCL; break;  // a file made meanwhile is refused too
    case Existing::Append: flags |= O_APPEND; break;
    case Existing::Overwrite: flags |= O_TRUNC; break;
  }
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    // Kept at once, since building the message may change errno.
    const int error = errno;
    message = error == EEXIST ? path + " exists (use --append or --overwrite)"
                              : "cannot create " + path + ": " + std::strerror(error);
    return std::nullopt;
  }
  OpenedFile file;
  file.fd = fd;
  struct stat st{};
  // Outside append mode, or when fstat fails, size stays 0.
  if (existing == Existing::Append && ::fstat(fd, &st) == 0) file.size = static_cast<uint64_t>(st.st_size);
  return file;
}

int SyncAndClose(int fd) {
  if (fd < 0) return 0;
  // The descriptor is closed even when the sync failed, and the sync's error, being the first, is
  // the one returned.
  int error = ::fsync(fd) == 0 ? 0 : errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace recorder
