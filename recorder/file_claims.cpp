#include "recorder/file_claims.h"

#include <algorithm>

namespace recorder {

std::optional<std::string> FileClaims::Claim(fileio::FileHandle file, const std::string& name) {
  std::lock_guard lock(mutex_);
  for (const auto& [other, otherName] : claimed_) {
    if (files_.SameFile(file, other)) return otherName;
  }
  claimed_.emplace_back(file, name);
  return std::nullopt;
}

void FileClaims::Release(fileio::FileHandle file) {
  std::lock_guard lock(mutex_);
  std::erase_if(claimed_, [file](const auto& claim) { return claim.first == file; });
}

}  // namespace recorder
