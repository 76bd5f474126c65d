// One settings file held in memory, for the fuzz targets of the profile-file
// reader/writer and of the settings load. Reads and replacements can be made
// to fail with a given code; every other operation is refused, since nothing
// that these targets drive uses it.
#pragma once

#include <cerrno>
#include <optional>
#include <string>

#include "fileio/file_system.h"

namespace fuzzing {

class MemoryFileSystem : public fileio::FileSystem {
 public:
  // The file's contents; none while it does not exist.
  std::optional<std::string> contents;
  // Non-zero: every ReadFile of an existing file fails with it.
  fileio::OsError readError = 0;
  // Non-zero: every ReplaceFile fails with it and changes nothing.
  fileio::OsError replaceError = 0;
  int replacements = 0;

  fileio::OsError ReadFile(const std::string&, std::string& out) override {
    out.clear();
    if (!contents) return ENOENT;
    if (readError != 0) return readError;
    out = *contents;
    return 0;
  }
  bool IsNotFound(fileio::OsError error) const override { return error == ENOENT; }
  bool IsNotRegularFile(fileio::OsError error) const override { return error == ENXIO; }
  fileio::OsError ReplaceFile(const std::string&, const std::string& text) override {
    if (replaceError != 0) return replaceError;
    contents = text;
    ++replacements;
    return 0;
  }

  std::string_view PathDelimiters() const override { return "/"; }
  std::string ExecutablePath() override { return {}; }
  // The file stays beside the (nameless) executable.
  std::string UserConfigFolder() override { return {}; }
  bool MayWrite(const std::string&) override { return replaceError == 0; }
  bool FileExists(const std::string&) override { return contents.has_value(); }
  bool DirectoryExists(const std::string&) override { return false; }
  fileio::OsError MakeDirectory(const std::string&) override { return ENOSYS; }
  fileio::OsError CreateOrTruncate(const std::string&, fileio::FileHandle& file) override {
    file = fileio::kNoFile;
    return ENOSYS;
  }
  fileio::OsError WriteFile(fileio::FileHandle, const void*, std::size_t,
                            std::size_t& written) override {
    written = 0;
    return ENOSYS;
  }
  fileio::OsError CloseFile(fileio::FileHandle) override { return EBADF; }
  fileio::OsError CheckFileName(fileio::FileHandle, const std::string&) override { return EBADF; }
  fileio::OsError OpenForWriting(const std::string&, fileio::WriteMode, fileio::FileHandle& file,
                                 uint64_t& size) override {
    file = fileio::kNoFile;
    size = 0;
    return ENOSYS;
  }
  fileio::OsError OpenStandardOutput(fileio::FileHandle& file) override {
    file = fileio::kNoFile;
    return ENOSYS;
  }
  fileio::OsError FlushFile(fileio::FileHandle) override { return EBADF; }
  fileio::OsError FlushDiskOf(const std::string&) override { return ENOSYS; }
  bool SameFile(fileio::FileHandle a, fileio::FileHandle b) override { return a == b; }
};

}  // namespace fuzzing
