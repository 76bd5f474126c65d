#include "app/settings_file.h"

namespace app {

std::string SettingsFilePath(FileSystem& fileSystem) {
  return ExtractFilePath(fileSystem.ExecutablePath()) + kSettingsFileName;
}

TProfileFile OpenSettingsFile(FileSystem& fileSystem) {
  return TProfileFile(fileSystem, SettingsFilePath(fileSystem));
}

}  // namespace app
