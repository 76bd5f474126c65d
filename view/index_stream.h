// The entries of a recording's index with their places in the stream, read
// in order and checked as they come: a line that does not parse, offsets
// that run backwards or beyond the capture end the usable index there, with
// a message that names the line. A cut last line is waited for, not a fault.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "view/index_line.h"
#include "view/line_reader.h"
#include "view/recording.h"

namespace view {

struct StreamEntry {
  uint64_t at = 0;  // stream offset
  uint64_t count = 0;
  Micros time = 0;
  std::string event;  // empty for a chunk
  std::string detail;
  bool IsChunk() const { return event.empty(); }
};

// The names of the parts an index announces, in order, each once. False
// when the index cannot be read.
bool ReadPartNames(const std::string& path, std::vector<std::string>& names, std::string& why);

class IndexStream {
 public:
  // `growing`: the recording is followed, so parts may grow and be added.
  IndexStream(std::string path, Recording& recording, bool growing);

  bool Open();
  enum class Got { Entry, Nothing, Fault };
  // The next entry; Nothing when no complete line is there (yet); Fault,
  // for good, once a line was refused (Fault() says which and why).
  Got Next(StreamEntry& entry);
  const std::string& FaultText() const { return fault_; }
  bool Faulted() const { return faulted_; }
  // From the start again, for a recording that starts over.
  void Restart();
  const std::string& Path() const { return path_; }
  // How far into the index file the lines read reach.
  uint64_t Consumed() const { return lines_.Consumed(); }

 private:
  Got Refuse(const std::string& why);

  std::string path_;
  Recording& recording_;
  bool growing_;
  LineReader lines_;
  std::string line_;
  IndexEntry entry_;
  std::size_t part_ = 0;
  bool partAnnounced_ = false;
  uint64_t end_ = 0;  // the stream offset the chunks so far reach
  bool faulted_ = false;
  std::string fault_;
};

}  // namespace view
