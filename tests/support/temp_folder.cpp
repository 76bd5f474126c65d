/*
 * Makes a randomly named folder and, on destruction, opens up permissions inside it before
 * removing the tree. Construction throws when it fails; destruction ignores errors.
 */
#include "tests/support/temp_folder.h"

#include <random>
#include <stdexcept>
#include <system_error>

namespace test_support {

namespace fs = std::filesystem;

TempFolder::TempFolder() : TempFolder(fs::temp_directory_path()) {}

TempFolder::TempFolder(const fs::path& base) {
  // A random name that nobody holds yet; the folder is the owner's alone.
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / ("tessrin-test-" + std::to_string(random() % 1000000000));
    std::error_code ec;
    // An existing folder of that name gives false with no error, so the next name is tried; a real
    // error ends the loop below.
    if (fs::create_directory(candidate, ec)) {
      fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, ec);
      path_ = PathText(candidate);
      return;
    }
    if (ec)
      throw std::runtime_error("cannot make a folder in " + base.string() + ": " + ec.message());
  }
  throw std::runtime_error("no free folder name in " + base.string());
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // A test may have taken write or search permission away somewhere inside.
  const fs::path path = FsPath(path_);
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(path, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // The iterator enters a folder only on the next increment, so access must be restored here
    // first. Links are skipped because permissions follows them and would change a target outside
    // the tree.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  fs::remove_all(path, ec);
}

}  // namespace test_support
