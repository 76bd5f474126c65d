#include "recorder/file_opening.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "recorder/file_checks.h"
#include "recorder/shown_name.h"

namespace recorder {

namespace {

fileio::WriteMode ModeFor(const std::string& path, Existing existing) {
  switch (existing) {
    case Existing::Append:
      return fileio::WriteMode::Append;
    case Existing::Overwrite:
      return fileio::WriteMode::Truncate;
    case Existing::Refuse:
      break;
  }
  // A device or a FIFO holds nothing to lose: it is written, not refused.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return fileio::WriteMode::Append;
  // A file made meanwhile is refused too.
  return fileio::WriteMode::CreateNew;
}

bool IsFifo(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

std::optional<OpenedFile> OpenOutput(fileio::FileSystem& files, const std::string& path,
                                     Existing existing, bool makeFolders, std::string& message) {
  OpenedFile file;
  if (IsStandardOutput(path)) {
    if (const fileio::OsError error = files.OpenStandardOutput(file.handle); error != 0) {
      message = "cannot write to standard output: " + std::string(std::strerror(error));
      return std::nullopt;
    }
    return file;
  }
  if (const auto refusal = RefusalOf(path, existing, makeFolders)) {
    message = *refusal;
    return std::nullopt;
  }
  const std::string folder = FolderOf(path);
  if (makeFolders && !files.DirectoryExists(folder)) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
      message = "cannot create folder " + Shown(folder) + ": " + error.message();
      return std::nullopt;
    }
  }
  struct stat before {};
  file.created = ::lstat(path.c_str(), &before) != 0;
  const fileio::OsError error =
      files.OpenForWriting(path, ModeFor(path, existing), file.handle, file.size);
  if (error == 0) return file;
  if (error == EEXIST) {
    message = Shown(path) + " exists (use --append or --overwrite)";
  } else if (error == ENXIO && IsFifo(path)) {
    message = Shown(path) + " is a FIFO that nobody reads (start its reader first)";
  } else if (error == EACCES && IsLink(path)) {
    message = Shown(path) +
              " is a link that another user put into a folder everyone may write; "
              "it is not followed";
  } else {
    message = "cannot create " + Shown(path) + ": " + std::strerror(error);
  }
  return std::nullopt;
}

fileio::OsError FlushAndClose(fileio::FileSystem& files, fileio::FileHandle file) {
  if (file == fileio::kNoFile) return 0;
  fileio::OsError error = files.FlushFile(file);
  if (const fileio::OsError closed = files.CloseFile(file); error == 0) error = closed;
  return error;
}

}  // namespace recorder
