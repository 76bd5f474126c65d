/*
 * Moves whole files through binary streams, so line ends stay as they are on Windows too.
 */
#include "tests/support/whole_file.h"

#include "tests/support/paths.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace test_support {

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  std::ostringstream out;
  // Copying from an empty or unopened file only sets the fail state of out; its text stays empty.
  out << in.rdbuf();
  return out.str();
}

bool WriteWholeFile(const std::string& path, const std::string& contents) {
  std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  return static_cast<bool>(out);
}

// Any error gives -1, not only a missing file.
long long FileSize(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(FsPath(path), ec);
  return ec ? -1 : static_cast<long long>(size);
}

}  // namespace test_support
