#include "view/index_finding.h"

#include <filesystem>

namespace view {

std::vector<std::string> IndexCandidates(const std::string& file) {
  namespace fs = std::filesystem;
  const fs::path path(file);
  std::vector<std::string> candidates;
  auto add = [&](const fs::path& p) {
    const std::string s = p.string();
    if (s != file) {
      for (const std::string& c : candidates) {
        if (c == s) return;
      }
      candidates.push_back(s);
    }
  };
  fs::path sameStem = path;
  add(sameStem.replace_extension(".idx"));
  add(fs::path(file + ".idx"));
  // A counted part: log-0003.bin belongs to log.bin, whose index is log.idx.
  const std::string stem = path.stem().string();
  const std::size_t dash = stem.rfind('-');
  if (dash != std::string::npos && dash + 5 <= stem.size()) {
    bool digits = true;
    for (std::size_t i = dash + 1; i < stem.size(); ++i)
      digits = digits && stem[i] >= '0' && stem[i] <= '9';
    if (digits) add(path.parent_path() / (stem.substr(0, dash) + ".idx"));
  }
  return candidates;
}

}  // namespace view
