#include "view/index_stream.h"

namespace view {

bool ReadPartNames(const std::string& path, std::vector<std::string>& names, std::string& why) {
  LineReader lines;
  if (!lines.Open(path)) {
    why = "cannot be read";
    return false;
  }
  std::string line;
  bool tooLong;
  IndexEntry entry;
  while (lines.Next(line, tooLong)) {
    if (tooLong || !ParseIndexLine(line, entry)) continue;  // the checked pass reports it
    if (entry.event != "part" || entry.detail.empty()) continue;
    bool seen = false;
    for (const std::string& name : names) seen = seen || name == entry.detail;
    if (!seen) names.push_back(entry.detail);
  }
  return true;
}

IndexStream::IndexStream(std::string path, Recording& recording, bool growing)
    : path_(std::move(path)), recording_(recording), growing_(growing) {}

bool IndexStream::Open() { return lines_.Open(path_); }

void IndexStream::Restart() {
  lines_.Reopen();
  part_ = 0;
  partAnnounced_ = false;
  end_ = 0;
  faulted_ = false;
  fault_.clear();
}

IndexStream::Got IndexStream::Refuse(const std::string& why) {
  faulted_ = true;
  fault_ = path_ + ":" + std::to_string(lines_.LineNumber()) + ": " + why;
  return Got::Fault;
}

IndexStream::Got IndexStream::Next(StreamEntry& out) {
  if (faulted_) return Got::Fault;
  bool tooLong = false;
  if (!lines_.Next(line_, tooLong)) return Got::Nothing;
  if (tooLong || !ParseIndexLine(line_, entry_)) return Refuse("not an index line");
  if (entry_.event == "part" && recording_.Split()) {
    auto index = recording_.Find(entry_.detail);
    if (!index && growing_ && recording_.AddPart(entry_.detail))
      index = recording_.Parts().size() - 1;
    if (!index) return Refuse("the part " + entry_.detail + " is missing");
    // Parts come in order; an earlier one again is a run appended to it.
    if (partAnnounced_ && *index < part_) return Refuse("the parts run backwards");
    part_ = *index;
    partAnnounced_ = true;
  }
  const Part* part = &recording_.Parts()[part_];
  if (entry_.offset > UINT64_MAX - entry_.count) return Refuse("the offset is out of range");
  const uint64_t last = entry_.offset + entry_.count;
  if (last > part->size && growing_) {
    // Written just now, after the sizes were read.
    if (const auto size = recording_.SizeNow(part_); size && *size >= last) {
      recording_.Refresh();
      part = &recording_.Parts()[part_];
    }
  }
  if (last > part->size) {
    std::string why = "offset " + std::to_string(entry_.offset);
    if (entry_.count != 0) why += "+" + std::to_string(entry_.count);
    why += " runs beyond the capture (";
    why += part->name.empty() ? recording_.File() : part->name;
    why += " holds " + std::to_string(part->size) + " bytes): an index of another file?";
    return Refuse(why);
  }
  const uint64_t at = part->base + entry_.offset;
  if (entry_.IsChunk()) {
    if (at < end_) return Refuse("offset " + std::to_string(entry_.offset) + " runs backwards");
    end_ = at + entry_.count;
  }
  out.at = at;
  out.count = entry_.count;
  out.time = entry_.time;
  out.event.swap(entry_.event);
  out.detail.swap(entry_.detail);
  return Got::Entry;
}

}  // namespace view
