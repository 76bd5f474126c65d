/*
 * Joins path text and converts it to and from std::filesystem paths.
 */
#include "tests/support/paths.h"

namespace test_support {

std::string JoinPath(const std::string& folder, const std::string& name) {
#ifdef _WIN32
  const char separator = '\\';
#else
  const char separator = '/';
#endif
  // On Linux "a" and "a/" both give "a/b" for the name "b"; an empty folder gives just "b".
  if (folder.empty() || folder.back() == separator) return folder + name;
  return folder + separator + name;
}

std::filesystem::path FsPath(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace test_support
