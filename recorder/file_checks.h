// The checks of a run's files before anything is opened: the capture file
// (or its first part) and the index of every recording, each by the rules
// for an existing file and a missing folder, and no two of them one file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "recorder/options.h"

namespace recorder {

// The folder a path's file lies in; "." for a bare name. Windows' "\\"
// separates too there.
std::string FolderOf(const std::string& path);

// Why a file cannot be used, in one line, with what the user can do about
// it; nothing when it can. Only an existing regular file counts as
// existing: a device or a FIFO is written as it is. Looks only.
std::optional<std::string> RefusalOf(const std::string& path, Existing existing, bool makeFolders);

// Why two of `paths` (every file a run is about to open) would be one file,
// by their names with every link resolved that exists; nothing when none.
// Standard output ("-") is left out.
std::optional<std::string> RefusalOfSameFiles(const std::vector<std::string>& paths);

}  // namespace recorder
