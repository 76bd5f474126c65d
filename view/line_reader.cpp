#include "view/line_reader.h"

#include <cstring>

namespace view {

LineReader::~LineReader() {
  if (file_ != nullptr) std::fclose(file_);
}

bool LineReader::Open(const std::string& path) {
  path_ = path;
  return Reopen();
}

bool LineReader::Reopen() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = std::fopen(path_.c_str(), "rb");
  buffer_.clear();
  at_ = 0;
  held_.clear();
  heldTooLong_ = false;
  lineNumber_ = 0;
  consumed_ = 0;
  return file_ != nullptr;
}

bool LineReader::Fill() {
  if (file_ == nullptr) return false;
  buffer_.resize(64 * 1024);
  // A file that grows is read on after its end. Windows' C library keeps
  // answering 0 once it met the end, until the stream is positioned anew.
  std::clearerr(file_);
  std::fseek(file_, 0, SEEK_CUR);
  const std::size_t n = std::fread(buffer_.data(), 1, buffer_.size(), file_);
  buffer_.resize(n);
  at_ = 0;
  return n > 0;
}

bool LineReader::Next(std::string& line, bool& tooLong) {
  for (;;) {
    if (at_ >= buffer_.size() && !Fill()) return false;
    const char* begin = buffer_.data() + at_;
    const std::size_t left = buffer_.size() - at_;
    const void* end = std::memchr(begin, '\n', left);
    const std::size_t take =
        end ? static_cast<std::size_t>(static_cast<const char*>(end) - begin) : left;
    const std::size_t room = kLongest - std::min(kLongest, held_.size());
    if (take > room) heldTooLong_ = true;
    held_.append(begin, std::min(take, room));
    consumed_ += take;
    at_ += take;
    if (end == nullptr) continue;
    ++at_;
    ++consumed_;
    ++lineNumber_;
    line.swap(held_);
    held_.clear();
    tooLong = heldTooLong_;
    heldTooLong_ = false;
    return true;
  }
}

}  // namespace view
