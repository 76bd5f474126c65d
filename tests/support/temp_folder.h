// A fresh folder of the test's own, removed with everything in it when the
// object goes, also where the test took permissions away inside.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/paths.h"

namespace test_support {

class TempFolder {
 public:
  // Made inside `base`; by default the system's temporary folder.
  TempFolder();
  explicit TempFolder(const std::filesystem::path& base);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  // The path of `name` inside the folder.
  std::string operator/(const std::string& name) const { return JoinPath(path_, name); }

 private:
  std::string path_;
};

}  // namespace test_support
