#include "recorder/capture_parts.h"

#include "recorder/output_file.h"

namespace recorder {

CaptureParts::CaptureParts(std::string file, Existing existing, bool makeFolders, bool split,
                           app::FileSystem& files)
    : pattern_(std::move(file)), existing_(existing), makeFolders_(makeFolders), files_(files) {
  if (split) parts_.emplace(pattern_);
}

CaptureParts::~CaptureParts() { Close(); }

std::string CaptureParts::FirstName(Clock::time_point when) const {
  if (!parts_) return pattern_;
  PartNames names(pattern_);
  return names.Next(Clock::to_time_t(when));
}

bool CaptureParts::Open(Clock::time_point when, std::string& message) {
  const std::string name = parts_ ? parts_->Next(Clock::to_time_t(when)) : pattern_;
  const auto opened = OpenOutput(name, existing_, makeFolders_, message);
  if (!opened) return false;
  file_ = opened->fd;
  files_.WatchName(file_);
  name_ = name;
  offset_ = opened->size;
  if (!opened_) created_ = offset_ == 0;
  opened_ = true;
  return true;
}

int CaptureParts::Close() {
  if (file_ < 0) return 0;
  files_.UnwatchName(file_);
  const int error = SyncAndClose(file_);
  file_ = -1;
  return error;
}

}  // namespace recorder
