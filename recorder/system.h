// The recorder's few services of the operating system, one file per system
// (system_linux.cpp, system_win32.cpp): the platform object the run is made
// on, what kind of file a name is, standard output's identity, whether a
// stream is a terminal that redraws a line in place, and what the system's
// error numbers of an open mean to the user.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cport/main_thread.h"
#include "fileio/file_system.h"

namespace recorder {

// The system's parts for one run (the driver, the device changes, the file
// system), set as the component's process-wide defaults while it lives.
class SystemPlatform {
 public:
  virtual ~SystemPlatform() = default;
  virtual fileio::FileSystem& Files() = 0;
};
std::unique_ptr<SystemPlatform> MakeSystemPlatform(cport::MainThread& mainThread);

enum class FileKind { Missing, Regular, Folder, Fifo, Other };
// Links followed. A name in UTF-8 on Windows, as the system gives it on Linux.
FileKind KindOf(const std::string& path);
// A symbolic link itself (not followed).
bool IsLink(const std::string& path);

// What separates a path's folders: "/", on Windows also "\\".
extern const char* const kPathDelimiters;

// The standard streams' descriptors, as both systems number them.
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

// Standard output is the file `path` names.
bool StandardOutputIs(const std::string& path);

// `fd` is a terminal on which "\r" and ESC [ K redraw the line.
bool RedrawsInPlace(int fd);

// Removes a file the run made and left empty; nothing when it cannot.
void RemoveFile(const std::string& path);

// The system's message for an error number of the file system.
std::string SystemErrorText(int32_t error);
// The file system refused to create a file because it exists.
bool IsFileExistsError(int32_t error);

// An open of a port failed because the port is not there (yet); with
// --reconnect it is waited for.
bool IsMissingPortError(int32_t error);
// Why an open of a port failed, in the user's terms.
std::string PortOpenErrorText(int32_t error);

}  // namespace recorder
