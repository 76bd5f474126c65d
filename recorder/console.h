// What the recorder tells the user on standard error: errors always,
// notices unless --quiet, and, when standard error is a terminal, a
// progress line that is redrawn in place.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace recorder {

class Console {
 public:
  // `fd`: where everything goes (standard error).
  Console(int fd, bool quiet);

  // A progress line is drawn only on a terminal and without --quiet.
  bool ShowsProgress() const { return progress_; }

  void Error(const std::string& text);   // "tessrin-record: " + text
  void Notice(const std::string& text);  // the same, left out with --quiet
  // Replaces the progress line.
  void Progress(const std::string& text);
  // Ends the progress line, so that what follows starts on a line of its own.
  void EndProgress();

 private:
  void Line(const std::string& text);
  void ClearProgress();

  int fd_;
  bool quiet_;
  bool progress_;
  bool progressShown_ = false;
};

// "12.3 MiB", "512 B".
std::string ByteText(uint64_t bytes);
// "01:02:03".
std::string ElapsedText(std::chrono::seconds elapsed);

}  // namespace recorder
