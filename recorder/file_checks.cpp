#include "recorder/file_checks.h"

#include "recorder/output_file.h"

namespace recorder {

std::optional<std::string> RefusalOfFiles(const CaptureParts& capture, const std::string& index,
                                          Existing existing, bool makeFolders) {
  const std::string first = capture.FirstName(CaptureParts::Clock::now());
  if (auto refusal = RefusalOf(first, existing, makeFolders)) return refusal;
  if (!index.empty()) {
    if (auto refusal = RefusalOf(index, existing, makeFolders)) return refusal;
  }
  return std::nullopt;
}

}  // namespace recorder
