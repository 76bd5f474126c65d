/*
 * Lays capture files end to end as a single range of bytes and finds which file holds a given
 * offset. It starts with one part, the file itself; UseParts replaces that with the list an index
 * names, and AddPart extends it. Both AddPart and Refresh take sizes from the file system and then
 * call Rebase, which recomputes the bases that PartAt searches. Between those calls the sizes are
 * a snapshot.
 */
#include "view/recording.h"

#include <system_error>

namespace view {

namespace fs = std::filesystem;

namespace {

std::optional<uint64_t> SizeOf(const std::string& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (error) return std::nullopt;
  return size;
}

// `tail`'s components end `whole`'s; the root before them, if so.
std::optional<fs::path> RootBefore(const fs::path& whole, const fs::path& tail) {
  std::vector<fs::path> a(whole.begin(), whole.end());
  std::vector<fs::path> b(tail.begin(), tail.end());
  while (!b.empty() && b.front() == ".") b.erase(b.begin());
  if (b.empty() || b.size() > a.size()) return std::nullopt;
  // Compares whole components from the end: /data/rec/a.cap with rec/a.cap leaves the root /data,
  // while ec/a.cap does not match.
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (a[a.size() - b.size() + i] != b[i]) return std::nullopt;
  }
  fs::path root;
  for (std::size_t i = 0; i + b.size() < a.size(); ++i) root /= a[i];
  return root;
}

}  // namespace

Recording::Recording(std::string file) : file_(std::move(file)) {
  Part part;
  part.path = file_;
  part.size = SizeOf(file_).value_or(0);
  parts_.push_back(part);
}

std::size_t Recording::PartAt(uint64_t at) const {
  std::size_t lo = 0;
  std::size_t hi = parts_.size() - 1;
  while (lo < hi) {
    // Rounded up so that `lo = mid` makes progress: with lo 0 and hi 1, rounding down would pick 0
    // again without end.
    const std::size_t mid = (lo + hi + 1) / 2;
    if (parts_[mid].base <= at) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  // The last part beginning at or before `at`: an empty part gives way to
  // the one after it.
  return lo;
}

// `names` must not be empty. The first name that matches FILE settles the root for all the
// relative ones.
bool Recording::UseParts(const std::vector<std::string>& names, std::string& why) {
  std::error_code error;
  const fs::path file = fs::absolute(fs::path(file_), error).lexically_normal();
  std::optional<fs::path> root;
  for (const std::string& name : names) {
    const fs::path n = fs::path(name).lexically_normal();
    if (n.is_absolute()) {
      // An empty root still counts as found; AddPart uses absolute names without it.
      if (n == file) root = fs::path();
    } else {
      root = RootBefore(file, n);
    }
    if (root) break;
  }
  if (!root) {
    why = "it names the parts " + names.front() + (names.size() > 1 ? " ... " + names.back() : "") +
          ", not this file";
    return false;
  }
  root_ = *root;
  split_ = true;
  parts_.clear();
  for (const std::string& name : names) {
    if (!AddPart(name)) {
      // A part that is gone leaves a hole the view cannot bridge.
      why = "its part " + name + " is missing";
      parts_.clear();
      split_ = false;
      Part part;
      part.path = file_;
      part.size = SizeOf(file_).value_or(0);
      parts_.push_back(part);
      return false;
    }
  }
  return true;
}

bool Recording::AddPart(const std::string& name) {
  const fs::path n(name);
  Part part;
  part.name = name;
  part.path = (n.is_absolute() ? n : root_ / n).string();
  const auto size = SizeOf(part.path);
  if (!size) return false;
  part.size = *size;
  parts_.push_back(part);
  Rebase();
  return true;
}

std::optional<std::size_t> Recording::Find(const std::string& name) const {
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    if (parts_[i].name == name) return i;
  }
  return std::nullopt;
}

std::optional<uint64_t> Recording::SizeNow(std::size_t i) const {
  return SizeOf(parts_.at(i).path);
}

bool Recording::Refresh() {
  bool ok = true;
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    const auto size = SizeOf(parts_[i].path);
    // This part keeps its old size, but the loop goes on to update the others.
    if (!size || *size < parts_[i].size) {
      ok = false;
      continue;
    }
    parts_[i].size = *size;
  }
  Rebase();
  return ok;
}

// Sizes 100, 0 and 50 give bases 0, 100 and 100, so PartAt(100) lands on the third part.
void Recording::Rebase() {
  uint64_t base = 0;
  for (Part& part : parts_) {
    part.base = base;
    base += part.size;
  }
}

}  // namespace view
