/*
 * Passes the file operations on to files_ and hands back its results unchanged, so errors,
 * contents and handles are those of the file system behind it. The constructors settle which one
 * that is, and both keep the executable's path.
 */
#include "tests/support/program_folder_file_system.h"

#include <utility>

namespace test_support {

ProgramFolderFileSystem::ProgramFolderFileSystem(std::string executable)
    : files_(own_), executable_(std::move(executable)) {}

// Works on the caller's file system instead of own_, for a test that brings one of its own.
ProgramFolderFileSystem::ProgramFolderFileSystem(std::string executable, app::FileSystem& files)
    : files_(files), executable_(std::move(executable)) {}

app::OsError ProgramFolderFileSystem::ReadFile(const std::string& path, std::string& contents) {
  return files_.ReadFile(path, contents);
}

// An error is judged by the same file system that reported it.
bool ProgramFolderFileSystem::IsNotFound(app::OsError error) const { return files_.IsNotFound(error); }

app::OsError ProgramFolderFileSystem::ReplaceFile(const std::string& path,
                                                  const std::string& contents) {
  return files_.ReplaceFile(path, contents);
}

bool ProgramFolderFileSystem::FileExists(const std::string& path) { return files_.FileExists(path); }

bool ProgramFolderFileSystem::DirectoryExists(const std::string& path) {
  return files_.DirectoryExists(path);
}

app::OsError ProgramFolderFileSystem::MakeDirectory(const std::string& path) {
  return files_.MakeDirectory(path);
}

app::OsError ProgramFolderFileSystem::CreateOrTruncate(const std::string& path,
                                                       app::FileHandle& file) {
  return files_.CreateOrTruncate(path, file);
}

// The handle goes through as it is, so it has to be one that CreateOrTruncate of the same files_
// gave out.
app::OsError ProgramFolderFileSystem::WriteFile(app::FileHandle file, const void* data,
                                                std::size_t count, std::size_t& written) {
  return files_.WriteFile(file, data, count, written);
}

app::OsError ProgramFolderFileSystem::CloseFile(app::FileHandle file) {
  return files_.CloseFile(file);
}

}  // namespace test_support
