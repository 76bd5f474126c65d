// A real file system, except that the running executable seems to lie in a
// folder of the test's own, so the settings file beside it goes there too.
// Tests that watch or break single operations derive from it.
#pragma once

#include <string>

#include "app/file_system.h"
#include "tests/support/platform_file_system.h"

namespace test_support {

class ProgramFolderFileSystem : public app::FileSystem {
 public:
  // `executable`: where the program seems to lie, a file in the folder
  // (JoinPath(folder, "tessrin")). On the platform's own file system.
  explicit ProgramFolderFileSystem(std::string executable);
  // The same on `files`, which must outlive this object.
  ProgramFolderFileSystem(std::string executable, app::FileSystem& files);
  ProgramFolderFileSystem(const ProgramFolderFileSystem&) = delete;
  ProgramFolderFileSystem& operator=(const ProgramFolderFileSystem&) = delete;

  std::string ExecutablePath() override { return executable_; }

  app::OsError ReadFile(const std::string& path, std::string& contents) override;
  bool IsNotFound(app::OsError error) const override;
  app::OsError ReplaceFile(const std::string& path, const std::string& contents) override;
  bool FileExists(const std::string& path) override;
  bool DirectoryExists(const std::string& path) override;
  app::OsError MakeDirectory(const std::string& path) override;
  app::OsError CreateOrTruncate(const std::string& path, app::FileHandle& file) override;
  app::OsError WriteFile(app::FileHandle file, const void* data, std::size_t count,
                         std::size_t& written) override;
  app::OsError CloseFile(app::FileHandle file) override;

 private:
  PlatformFileSystem own_;
  app::FileSystem& files_;
  std::string executable_;
};

}  // namespace test_support
