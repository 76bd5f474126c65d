// One settings file held in memory, for the fuzz targets of the profile-file
// reader/writer and of the settings load. Reads and replacements can be made
// to fail with a given code; every other operation is refused, since nothing
// that these targets drive uses it.
#pragma once

#include <cerrno>
#include <optional>
#include <string>

#include "app/file_system.h"

namespace fuzzing {

class MemoryFileSystem : public app::FileSystem {
 public:
  // The file's contents; none while it does not exist.
  std::optional<std::string> contents;
  // Non-zero: every ReadFile of an existing file fails with it.
  app::OsError readError = 0;
  // Non-zero: every ReplaceFile fails with it and changes nothing.
  app::OsError replaceError = 0;
  int replacements = 0;

  app::OsError ReadFile(const std::string&, std::string& out) override {
    out.clear();
    if (!contents) return ENOENT;
    if (readError != 0) return readError;
    out = *contents;
    return 0;
  }
  bool IsNotFound(app::OsError error) const override { return error == ENOENT; }
  bool IsNotRegularFile(app::OsError error) const override { return error == ENXIO; }
  app::OsError ReplaceFile(const std::string&, const std::string& text) override {
    if (replaceError != 0) return replaceError;
    contents = text;
    ++replacements;
    return 0;
  }

  std::string ExecutablePath() override { return {}; }
  // The file stays beside the (nameless) executable.
  std::string UserConfigFolder() override { return {}; }
  bool MayWrite(const std::string&) override { return replaceError == 0; }
  bool FileExists(const std::string&) override { return contents.has_value(); }
  bool DirectoryExists(const std::string&) override { return false; }
  app::OsError MakeDirectory(const std::string&) override { return ENOSYS; }
  app::OsError CreateOrTruncate(const std::string&, app::FileHandle& file) override {
    file = app::kNoFile;
    return ENOSYS;
  }
  app::OsError WriteFile(app::FileHandle, const void*, std::size_t, std::size_t& written) override {
    written = 0;
    return ENOSYS;
  }
  app::OsError CloseFile(app::FileHandle) override { return EBADF; }
  app::OsError CheckFileName(app::FileHandle, const std::string&) override { return EBADF; }
  app::OsError OpenForWriting(const std::string&, app::WriteMode, app::FileHandle& file,
                              uint64_t& size) override {
    file = app::kNoFile;
    size = 0;
    return ENOSYS;
  }
  app::OsError OpenStandardOutput(app::FileHandle& file) override {
    file = app::kNoFile;
    return ENOSYS;
  }
  app::OsError FlushFile(app::FileHandle) override { return EBADF; }
  app::OsError FlushDiskOf(const std::string&) override { return ENOSYS; }
  bool SameFile(app::FileHandle a, app::FileHandle b) override { return a == b; }
};

}  // namespace fuzzing
