#include "recorder/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "recorder/system.h"

namespace recorder {

namespace {

void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // A signal interrupted the call before anything was written, so it is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to tell it
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

Console::Console(int fd, bool quiet)
    : fd_(fd), quiet_(quiet), progress_(!quiet && RedrawsInPlace(fd)) {}

void Console::ClearProgress() {
  if (!progressShown_) return;
  // Back to the first column, then erase to the end of the line.
  WriteAll(fd_, "\r\033[K");
  progressShown_ = false;
}

void Console::Line(const std::string& text) {
  ClearProgress();
  WriteAll(fd_, "tessrin-record: " + text + "\n");
}

void Console::Error(const std::string& text) { Line(text); }

void Console::Notice(const std::string& text) {
  if (!quiet_) Line(text);
}

void Console::Progress(const std::string& text) {
  if (!progress_) return;
  WriteAll(fd_, "\r\033[K" + text);
  progressShown_ = true;
}

void Console::EndProgress() {
  if (!progressShown_) return;
  WriteAll(fd_, "\n");
  progressShown_ = false;
}

std::string ByteText(uint64_t bytes) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  if (bytes < 1024) return std::to_string(bytes) + " B";
  double value = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 0;
  // 1536 bytes give "1.5 KiB"; 1048576 are divided once more and give "1.0 MiB". Division stops at
  // TiB, whose number just grows.
  while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
    value /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

std::string ElapsedText(std::chrono::seconds elapsed) {
  const long long s = elapsed.count();
  char text[32];
  // 3723 seconds give 1, 62 % 60 = 2 and 3: "01:02:03". Hours do not wrap at 24.
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

}  // namespace recorder
