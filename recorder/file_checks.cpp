#include "recorder/file_checks.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "recorder/file_opening.h"
#include "recorder/shown_name.h"
#include "recorder/system.h"

namespace recorder {

namespace {

bool IsFolder(const std::string& path) { return KindOf(path) == FileKind::Folder; }

}  // namespace

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of(kPathDelimiters);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::optional<std::string> RefusalOf(const std::string& path, Existing existing, bool makeFolders) {
  if (IsStandardOutput(path)) return std::nullopt;
  if (const FileKind kind = KindOf(path); kind != FileKind::Missing) {
    if (kind == FileKind::Folder) return Shown(path) + " is a folder";
    if (existing == Existing::Refuse && kind == FileKind::Regular) {
      return Shown(path) + " exists (use --append or --overwrite)";
    }
    return std::nullopt;
  }
  const std::string folder = FolderOf(path);
  if (!IsFolder(folder)) {
    if (KindOf(folder) != FileKind::Missing) return Shown(folder) + " is not a folder";
    if (!makeFolders) return "folder " + Shown(folder) + " does not exist (use --mkdir)";
  }
  return std::nullopt;
}

std::optional<std::string> RefusalOfSameFiles(const std::vector<std::string>& paths) {
  std::map<std::filesystem::path, std::string> seen;
  for (const std::string& path : paths) {
    if (IsStandardOutput(path)) continue;
    std::error_code error;
    // Links resolved as far as they exist; the rest by its name.
    const std::filesystem::path resolved =
        std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    if (error) continue;
    const auto [at, added] = seen.emplace(resolved, path);
    if (!added) return Shown(at->second) + " and " + Shown(path) + " are one file";
  }
  return std::nullopt;
}

}  // namespace recorder
