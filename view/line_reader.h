// Reads the complete lines of a text file that may still grow, in constant
// memory. A last line without its line end is held back until the end comes
// (a recorder killed mid-line leaves one; a running one finishes it).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace view {

class LineReader {
 public:
  // Lines longer than this are reported as too long, not held whole.
  static constexpr std::size_t kLongest = 64 * 1024;

  LineReader() = default;
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  bool Open(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }
  // The next complete line, without its end; false when the file holds none
  // more for now. A line cut to kLongest sets `tooLong`.
  bool Next(std::string& line, bool& tooLong);
  // The number of the line Next gave last, from 1.
  uint64_t LineNumber() const { return lineNumber_; }
  // Bytes of a line whose end has not come (yet).
  bool HoldsCutLine() const { return !held_.empty(); }
  // How far into the file it has read (a cut last line included): a file
  // shorter than this was truncated.
  uint64_t Consumed() const { return consumed_; }
  // From the start again (the file was replaced or truncated).
  bool Reopen();

 private:
  bool Fill();

  std::string path_;
  std::FILE* file_ = nullptr;
  std::string buffer_;
  std::size_t at_ = 0;
  std::string held_;
  bool heldTooLong_ = false;
  uint64_t lineNumber_ = 0;
  uint64_t consumed_ = 0;
};

}  // namespace view
