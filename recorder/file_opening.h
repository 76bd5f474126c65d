// Opening and closing the files a recording writes, the capture file (or
// its parts) and the index, through the file system: an existing file is
// refused unless the user said to append to it or overwrite it, a missing
// folder unless the user said to create it. FILE "-" is standard output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fileio/file_system.h"
#include "recorder/options.h"

namespace recorder {

// True for a FILE that stands for standard output: "-", and /dev/stdout
// (its link in /proc would be opened anew, for a file from its start).
// Asked at every arrival (CaptureParts::CheckedName): as views, the lengths
// are compared first, where a string against a C string measures the
// literal and compares the bytes.
inline bool IsStandardOutput(const std::string& path) {
  const std::string_view name = path;
  return name == "-" || name == "/dev/stdout";
}

struct OpenedFile {
  fileio::FileHandle handle = fileio::kNoFile;
  uint64_t size = 0;     // what the file held already (appending)
  bool created = false;  // no file of that name was there before
};

// Creates the missing folders when asked, then opens the file as `existing`
// says; a target that is no regular file (a device, a FIFO) is written as it
// is. On failure: nothing, and `message` says why.
std::optional<OpenedFile> OpenOutput(fileio::FileSystem& files, const std::string& path,
                                     Existing existing, bool makeFolders, std::string& message);

// Flushes and closes; 0 or the first error.
fileio::OsError FlushAndClose(fileio::FileSystem& files, fileio::FileHandle file);

}  // namespace recorder
