// The capture file of one recording, or with --split-size/--split-every its
// parts: the file open now, what it holds, and the name of the next part.
// A part is made when its first byte is due, so no part is ever empty; in
// the default mode (neither --append nor --overwrite) a part name that
// exists is passed over for the next free number. Not thread-safe: the
// session guards it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "fileio/file_system.h"
#include "recorder/file_claims.h"
#include "recorder/options.h"
#include "recorder/split_naming.h"

namespace recorder {

class CaptureParts {
 public:
  using Clock = std::chrono::system_clock;

  CaptureParts(std::string file, Existing existing, bool makeFolders, bool split,
               fileio::FileSystem& files, FileClaims& claims);
  ~CaptureParts();
  CaptureParts(const CaptureParts&) = delete;
  CaptureParts& operator=(const CaptureParts&) = delete;

  bool Split() const { return parts_.has_value(); }
  // The name the first file or part would have if it began at `when`.
  std::string FirstName(Clock::time_point when) const;

  // Opens the capture file, or the next part as begun at `when`, and claims
  // it for the run. False, and `message` says why, when it cannot be.
  bool Open(Clock::time_point when, std::string& message);
  // Releases the open file, flushes and closes it; 0 or the first error.
  // Nothing to do without an open file. Without `flush` the file is only
  // closed, to be made durable with the others by FlushClosed: a stop that
  // drains many small parts syncs their disk once instead of every part.
  int Close(bool flush = true);
  // Makes the parts closed without a flush durable; 0 or the first error.
  int FlushClosed();

  bool IsOpen() const { return file_ != fileio::kNoFile; }
  fileio::FileHandle File() const { return file_; }
  // The open (or last) file's path, as given; "-" for standard output.
  const std::string& Name() const { return name_; }
  // The name for messages.
  std::string ShownName() const;
  // The name whose file the name check compares with the open one; empty
  // for standard output, which has no name of its own.
  const std::string& CheckedName() const;
  // Bytes in the open file (what an appended file held already included);
  // 0 between parts.
  uint64_t Offset() const { return offset_; }
  void Wrote(uint64_t bytes) { offset_ += bytes; }
  // The first file was made by this run, is still open and has nothing in it.
  bool CreatedAndEmpty() const { return created_ && offset_ == 0 && IsOpen(); }
  // The files opened so far, in one phrase: "cap.bin", "3 parts, a-0001.bin
  // to a-0003.bin"; "no file" before the first.
  std::string WrittenText() const;

 private:
  PartNames::Taken TakenNames() const;

  std::string pattern_;
  Existing existing_;
  bool makeFolders_;
  fileio::FileSystem& files_;
  FileClaims& claims_;
  std::optional<PartNames> parts_;
  fileio::FileHandle file_ = fileio::kNoFile;
  std::string name_;
  uint64_t offset_ = 0;
  std::set<std::string> unflushedFolders_;  // of parts closed without a flush
  uint64_t opened_ = 0;                     // files opened so far
  std::string firstName_;
  bool created_ = false;  // the first file was made by this run
};

}  // namespace recorder
