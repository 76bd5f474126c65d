/*
 * Turns chunks and events into text lines and appends them to the attached index file. Chunk and
 * Event both format through IndexLine and pass the result to Write, which checks the file's name
 * before and after writing. Attach must come first for lines to be kept, and Close ends the
 * writing.
 */
#include "recorder/timestamp_index.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "recorder/file_opening.h"

namespace recorder {

std::string UtcTimeText(SystemTime when) {
  using namespace std::chrono;
  const auto micros = duration_cast<microseconds>(when.time_since_epoch()).count();
  int64_t seconds = micros / 1'000'000;
  int64_t fraction = micros % 1'000'000;
  // Division truncates toward zero, so a time before 1970 borrows a second: -1 microsecond becomes
  // second -1 with fraction 999999, printed as 23:59:59.999999.
  if (fraction < 0) {
    fraction += 1'000'000;
    --seconds;
  }
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  ::gmtime_r(&t, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06" PRId64 "Z",
                utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                utc.tm_sec, fraction);
  return text;
}

std::string IndexLine(uint64_t offset, uint64_t count, SystemTime when, std::string_view event,
                      std::string_view detail) {
  std::string line = std::to_string(offset) + " " + std::to_string(count) + " " + UtcTimeText(when);
  if (!event.empty()) {
    line += " ";
    line += event;
    // A detail is added only behind an event; without one it is dropped.
    if (!detail.empty()) {
      line += " ";
      line += detail;
    }
  }
  line += "\n";
  return line;
}

TimestampIndex::~TimestampIndex() { Close(); }

void TimestampIndex::Attach(fileio::FileHandle file, std::string name) {
  // Expects no file to be held, since an earlier handle is overwritten, not closed.
  file_ = file;
  name_ = std::move(name);
}

int TimestampIndex::Write(const std::string& line) {
  // Without a file the line is dropped and counts as success.
  if (file_ == fileio::kNoFile) return 0;
  // An index already known to be lost takes no more lines.
  if (const fileio::OsError lost = files_.CheckFileNameBeforeWrite(file_, name_); lost != 0)
    return lost;
  std::size_t written = 0;
  if (const fileio::OsError error = files_.WriteFile(file_, line.data(), line.size(), written);
      error != 0) {
    return error;
  }
  if (written != line.size()) return ENOSPC;
  return files_.CheckFileName(file_, name_);
}

int TimestampIndex::Chunk(uint64_t offset, uint64_t count, SystemTime when) {
  return Write(IndexLine(offset, count, when));
}

int TimestampIndex::Event(uint64_t offset, std::string_view event, std::string_view detail,
                          SystemTime when) {
  return Write(IndexLine(offset, 0, when, event, detail));
}

int TimestampIndex::Close() {
  const int error = FlushAndClose(files_, file_);
  // Forgotten even after an error, so the destructor does not close the same handle again.
  file_ = fileio::kNoFile;
  return error;
}

}  // namespace recorder
