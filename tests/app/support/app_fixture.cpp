/*
 * Gives tests a temporary folder that lives as long as its object, along with helpers for joining
 * paths and for reading and writing whole files.
 */
#include "app_fixture.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace app::test {

// A new folder of a random name: create_directory reports whether it made
// it, so two tests never share one.
TempFolder::TempFolder() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = base / ("tessrin-app-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("no temporary folder could be made");
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // Restores the owner's rights in case a test took them away, which could block the removal.
  // Errors go to ec because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
#ifdef _WIN32
  const char separator = '\\';
#else
  const char separator = '/';
#endif
  // An empty folder yields the bare name, not a path from the root.
  if (folder.empty() || folder.back() == separator) return folder + name;
  return folder + separator + name;
}

std::filesystem::path FsPath(const std::string& path) {
  // Takes the bytes as UTF-8, so umlauts do not depend on the platform's narrow encoding.
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string ReadWholeFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteWholeFile(const std::string& path, const std::string& contents) {
  // The temporary stream closes at the end of the statement, so the contents can be read back on
  // return.
  std::ofstream(path, std::ios::binary) << contents;
}

}  // namespace app::test
