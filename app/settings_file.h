// The application's settings file: "Tessrin.ini" beside the executable.
//
// It remembers the port, the baud rate and the file name last shown in the
// main window, in one section. The path is built anew for every use; the
// file is never looked for anywhere else (not in the current folder).
#pragma once

#include <string>

#include "app/file_system.h"
#include "app/profile_file.h"

namespace app {

inline constexpr char kSettingsFileName[] = "Tessrin.ini";
inline constexpr char kSettingsSection[] = "General";
inline constexpr char kSettingsKeyPort[] = "Port";
inline constexpr char kSettingsKeyBaudrate[] = "Baudrate";
inline constexpr char kSettingsKeyFilename[] = "Filename";

// The directory of the running executable followed by the file name.
std::string SettingsFilePath(FileSystem& fileSystem);

// The settings object on that path; opening touches nothing on disk. A
// failed write raises EProfileFileError ("nach <path> kann nicht
// geschrieben werden").
TProfileFile OpenSettingsFile(FileSystem& fileSystem);

}  // namespace app
