// A recording as one stream of bytes: one capture file, or the parts of a
// split recording that its index names, in order. Stream offsets run on
// through the parts; each part begins where the one before it ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace view {

struct Part {
  std::string name;   // as the index names it (empty: FILE itself)
  std::string path;   // where it is found
  uint64_t base = 0;  // its first byte's stream offset
  uint64_t size = 0;
};

class Recording {
 public:
  // FILE alone.
  explicit Recording(std::string file);

  const std::vector<Part>& Parts() const { return parts_; }
  uint64_t Size() const { return parts_.back().base + parts_.back().size; }
  // The part holding stream offset `at` (the last one for the end).
  std::size_t PartAt(uint64_t at) const;

  // Takes the part names of the index as the parts; false when none of them
  // is FILE (`why` says so). The names are resolved as the recorder wrote
  // them, from the folder that FILE's own name in the index points to.
  bool UseParts(const std::vector<std::string>& names, std::string& why);
  bool Split() const { return split_; }
  // Adds a part that a growing index names; false for a name not found.
  bool AddPart(const std::string& name);
  // The index of the part of this name, if it is one.
  std::optional<std::size_t> Find(const std::string& name) const;
  // Reads the sizes again (parts that grow); false when one has gone or
  // shrunk, which leaves the old sizes.
  bool Refresh();
  // The size of part `i` from the file system now.
  std::optional<uint64_t> SizeNow(std::size_t i) const;

  const std::string& File() const { return file_; }

 private:
  void Rebase();

  std::string file_;
  std::filesystem::path root_;
  bool split_ = false;
  std::vector<Part> parts_;
};

}  // namespace view
