// The capture file of one recording, or with --split-size/--split-every its
// parts: the file open now, what it holds, and the name of the next part.
// Not thread-safe: the session guards it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "app/file_system.h"
#include "recorder/options.h"
#include "recorder/split_naming.h"

namespace recorder {

class CaptureParts {
 public:
  using Clock = std::chrono::system_clock;

  CaptureParts(std::string file, Existing existing, bool makeFolders, bool split, app::FileSystem& files);
  ~CaptureParts();
  CaptureParts(const CaptureParts&) = delete;
  CaptureParts& operator=(const CaptureParts&) = delete;

  bool Split() const { return parts_.has_value(); }
  // The name the first file or part would have if it began at `when`.
  std::string FirstName(Clock::time_point when) const;

  // Opens the capture file, or the next part as begun at `when`, and hands
  // it to the name watch. False, and `message` says why, when it cannot be.
  bool Open(Clock::time_point when, std::string& message);
  // Takes the open file from the name watch, syncs and closes it; 0 or the
  // first errno. Nothing to do without an open file.
  int Close();

  bool IsOpen() const { return file_ >= 0; }
  app::FileHandle File() const { return file_; }
  const std::string& Name() const { return name_; }
  // Bytes in the open file (what an appended file held already included).
  uint64_t Offset() const { return offset_; }
  void Wrote(uint64_t bytes) { offset_ += bytes; }
  // The first file was made by this run and has nothing in it.
  bool CreatedAndEmpty() const { return created_ && offset_ == 0 && file_ >= 0; }

 private:
  std::string pattern_;
  Existing existing_;
  bool makeFolders_;
  app::FileSystem& files_;
  std::optional<PartNames> parts_;
  int file_ = -1;
  std::string name_;
  uint64_t offset_ = 0;
  bool opened_ = false;   // a file was opened before
  bool created_ = false;  // the first file was made by this run
};

}  // namespace recorder
