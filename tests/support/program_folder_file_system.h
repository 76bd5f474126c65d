// The platform's real file system, except that the running executable seems
// to lie in a folder of the test's own, so the settings file beside it goes
// there too. Tests that watch or break single operations derive from it.
#pragma once

#include <string>
#include <utility>

#include "tests/support/platform_file_system.h"

namespace test_support {

class ProgramFolderFileSystem : public PlatformFileSystem {
 public:
  // `executable`: a file in the folder (JoinPath(folder, "tessrin")).
  explicit ProgramFolderFileSystem(std::string executable) : executable_(std::move(executable)) {}

  std::string ExecutablePath() override { return executable_; }

 private:
  std::string executable_;
};

}  // namespace test_support
