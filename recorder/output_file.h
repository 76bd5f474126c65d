// Opening the files a recording writes: the capture file (or its parts) and
// the index. An existing file is refused unless the user said to append to
// it or overwrite it; a missing folder is refused unless the user said to
// create it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "recorder/options.h"

namespace recorder {

// Why a file cannot be used, in one line, with what the user can do about
// it; nothing when it can. Looks only, creates nothing.
std::optional<std::string> RefusalOf(const std::string& path, Existing existing, bool makeFolders);

struct OpenedFile {
  int fd = -1;
  uint64_t size = 0;  // what the file held already (appending)
};

// Creates the missing folders when asked, then opens the file for writing
// as `existing` says. On failure: nothing, and `message` says why.
std::optional<OpenedFile> OpenOutput(const std::string& path, Existing existing, bool makeFolders,
                                     std::string& message);

// Syncs and closes; 0 or the first errno.
int SyncAndClose(int fd);

}  // namespace recorder
