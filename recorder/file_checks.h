// The checks of a recording's files before anything is opened: the capture
// file (or its first part) and the index, each by the rules for an existing
// file and a missing folder.
#pragma once

#include <optional>
#include <string>

#include "recorder/capture_parts.h"
#include "recorder/options.h"

namespace recorder {

// Why the files would be refused, in one line; nothing when they would not.
std::optional<std::string> RefusalOfFiles(const CaptureParts& capture, const std::string& index,
                                          Existing existing, bool makeFolders);

}  // namespace recorder
