// The application's settings file, "Tessrin.ini".
//
// It remembers the port, the baud rate and the file name last shown in the
// main window, in one section. It lies beside the executable whenever the
// program may write there: when the executable's folder may be written, or a
// settings file stands there that may be written (a portable copy, the build
// tree). Otherwise, as for a program installed into a system folder, it lies
// in the user's configuration folder (tessrin/Tessrin.ini there on Linux,
// Tessrin\Tessrin.ini in %APPDATA% on Windows), which is created when the
// file is first written; without such a folder it stays
// beside the executable. The path is chosen anew for every use; the file is
// never looked for anywhere else (not in the current folder).
#pragma once

#include <string>

#include "app/profile_file.h"
#include "fileio/file_system.h"

namespace app {

inline constexpr char kSettingsFileName[] = "Tessrin.ini";
inline constexpr char kSettingsSection[] = "General";
inline constexpr char kSettingsKeyPort[] = "Port";
inline constexpr char kSettingsKeyBaudrate[] = "Baudrate";
inline constexpr char kSettingsKeyFilename[] = "Filename";

// The full path of the settings file, as chosen above.
std::string SettingsFilePath(fileio::FileSystem& fileSystem);

// The settings object on that path, for reading; opening touches nothing on
// disk.
TProfileFile OpenSettingsFile(fileio::FileSystem& fileSystem);

// The same, for writing: a missing folder in the user's configuration
// folder is made first. A failed write raises EProfileFileError ("nach
// <path> kann nicht geschrieben werden"), also when that folder could not be
// made.
TProfileFile OpenSettingsFileForWriting(fileio::FileSystem& fileSystem);

}  // namespace app
