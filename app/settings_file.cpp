#include "app/settings_file.h"

namespace app {

namespace {

std::string WithoutLastDelimiter(const std::string& folder) {
  return folder.empty() ? folder : folder.substr(0, folder.size() - 1);
}

// The folder the settings file lies in, ending in a delimiter.
std::string SettingsFolder(fileio::FileSystem& fileSystem) {
  const std::string_view delimiters = fileSystem.PathDelimiters();
  const std::string programFolder =
      fileio::ExtractFilePath(fileSystem.ExecutablePath(), delimiters);
  if (fileSystem.MayWrite(programFolder)) return programFolder;
  const std::string beside = programFolder + kSettingsFileName;
  if (fileSystem.FileExists(beside) && fileSystem.MayWrite(beside)) return programFolder;
  const std::string config = fileSystem.UserConfigFolder();
  if (config.empty()) return programFolder;
  return config + fileSystem.ProgramFolderName() + delimiters[0];
}

}  // namespace

std::string SettingsFilePath(fileio::FileSystem& fileSystem) {
  return SettingsFolder(fileSystem) + kSettingsFileName;
}

TProfileFile OpenSettingsFile(fileio::FileSystem& fileSystem) {
  return TProfileFile(fileSystem, SettingsFilePath(fileSystem));
}

TProfileFile OpenSettingsFileForWriting(fileio::FileSystem& fileSystem) {
  const std::string folder = SettingsFolder(fileSystem);
  // Only the user's folder can be missing (the executable lies in the
  // other), and on a fresh account its parent too. A folder that cannot be
  // made shows as the failed write of the file.
  if (!folder.empty() && !fileSystem.DirectoryExists(folder)) {
    const std::string parent =
        fileio::ExtractFilePath(WithoutLastDelimiter(folder), fileSystem.PathDelimiters());
    if (!parent.empty() && !fileSystem.DirectoryExists(parent)) {
      fileSystem.MakeDirectory(WithoutLastDelimiter(parent));
    }
    fileSystem.MakeDirectory(WithoutLastDelimiter(folder));
  }
  return TProfileFile(fileSystem, folder + kSettingsFileName);
}

}  // namespace app
