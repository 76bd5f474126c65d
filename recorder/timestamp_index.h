// The index of a recording: when its data came, kept apart from the data so
// that the capture stays byte-exact. One line per received chunk,
//   OFFSET COUNT TIME
// (offset of the chunk in the capture file, its byte count, the UTC time it
// was read with microseconds, such as 2026-12-22T11:02:03.123456Z), and one
// line per event with a count of 0 and the event's word after the time:
//   OFFSET 0 TIME opened|unplugged|reconnected|part|stopped [DETAIL]
// A line goes to the operating system as soon as it is made, like the data.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "fileio/file_system.h"

namespace recorder {

using SystemTime = std::chrono::system_clock::time_point;

// "2026-12-22T11:02:03.123456Z".
std::string UtcTimeText(SystemTime when);

// One line of the index, with its newline. `event` empty: a data line.
std::string IndexLine(uint64_t offset, uint64_t count, SystemTime when, std::string_view event = {},
                      std::string_view detail = {});

class TimestampIndex {
 public:
  explicit TimestampIndex(fileio::FileSystem& files) : files_(files) {}
  ~TimestampIndex();
  TimestampIndex(const TimestampIndex&) = delete;
  TimestampIndex& operator=(const TimestampIndex&) = delete;

  // Takes over `file`, opened by `files` under `name`.
  void Attach(fileio::FileHandle file, std::string name);
  bool Open() const { return file_ != fileio::kNoFile; }
  fileio::FileHandle File() const { return file_; }

  // Each writes one line; 0 or the error of a failed or short write
  // (ENOSPC), or ENOENT when the index was deleted or replaced under its
  // name, as a capture file is watched (FileSystem::CheckFileName).
  int Chunk(uint64_t offset, uint64_t count, SystemTime when);
  int Event(uint64_t offset, std::string_view event, std::string_view detail, SystemTime when);

  // Flushes and closes the file; 0 or the first error.
  int Close();

 private:
  int Write(const std::string& line);
  fileio::FileSystem& files_;
  fileio::FileHandle file_ = fileio::kNoFile;
  std::string name_;
};

}  // namespace recorder
