#include "recorder/capture_parts.h"

#include "recorder/file_checks.h"
#include "recorder/file_opening.h"
#include "recorder/shown_name.h"
#include "recorder/system.h"

namespace recorder {

CaptureParts::CaptureParts(std::string file, Existing existing, bool makeFolders, bool split,
                           fileio::FileSystem& files, FileClaims& claims)
    : pattern_(std::move(file)),
      existing_(existing),
      makeFolders_(makeFolders),
      files_(files),
      claims_(claims) {
  if (split) parts_.emplace(pattern_);
}

CaptureParts::~CaptureParts() { Close(); }

PartNames::Taken CaptureParts::TakenNames() const {
  if (existing_ != Existing::Refuse) return {};
  return [](const std::string& name) { return KindOf(name) == FileKind::Regular; };
}

std::string CaptureParts::FirstName(Clock::time_point when) const {
  if (!parts_) return pattern_;
  PartNames names(pattern_);
  return names.Next(Clock::to_time_t(when), TakenNames());
}

std::string CaptureParts::ShownName() const {
  return IsStandardOutput(name_) ? "standard output" : Shown(name_);
}

const std::string& CaptureParts::CheckedName() const {
  static const std::string none;
  return IsStandardOutput(name_) ? none : name_;
}

bool CaptureParts::Open(Clock::time_point when, std::string& message) {
  const std::string name = parts_ ? parts_->Next(Clock::to_time_t(when), TakenNames()) : pattern_;
  const auto opened = OpenOutput(files_, name, existing_, makeFolders_, message);
  if (!opened) return false;
  if (const auto other = claims_.Claim(opened->handle, name)) {
    FlushAndClose(files_, opened->handle);
    message = Shown(name) + " is the same file as " + Shown(*other);
    return false;
  }
  file_ = opened->handle;
  name_ = name;
  offset_ = opened->size;
  if (opened_ == 0) {
    created_ = opened->created;
    firstName_ = name;
  }
  ++opened_;
  return true;
}

std::string CaptureParts::WrittenText() const {
  if (opened_ == 0) return "no file";
  const std::string first = IsStandardOutput(firstName_) ? "standard output" : Shown(firstName_);
  if (opened_ == 1) return first;
  return std::to_string(opened_) + " parts, " + first + " to " + ShownName();
}

int CaptureParts::Close(bool flush) {
  if (file_ == fileio::kNoFile) return 0;
  claims_.Release(file_);
  int error = 0;
  if (flush) {
    error = FlushAndClose(files_, file_);
  } else {
    error = files_.CloseFile(file_);
    unflushedFolders_.insert(FolderOf(name_));
  }
  file_ = fileio::kNoFile;
  offset_ = 0;
  return error;
}

int CaptureParts::FlushClosed() {
  int error = 0;
  for (const std::string& folder : unflushedFolders_) {
    if (const int flushed = files_.FlushDiskOf(folder); error == 0) error = flushed;
  }
  unflushedFolders_.clear();
  return error;
}

}  // namespace recorder
