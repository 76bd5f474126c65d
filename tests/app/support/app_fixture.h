// What the window tests share: a program folder of their own, a port list
// they choose, and the file system seen through that folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cport/port_list.h"
#ifdef _WIN32
#include "platform/win32/windows_file_system.h"
#else
#include "platform/linux/linux_file_system.h"
#endif

namespace app::test {

#ifdef _WIN32
using PlatformFileSystem = win32::WindowsFileSystem;
#else
using PlatformFileSystem = posix::LinuxFileSystem;
#endif

// The real file system, except that the running executable lies in a
// folder of the test's own.
class ProgramFolderFileSystem : public PlatformFileSystem {
 public:
  explicit ProgramFolderFileSystem(std::string executable) : executable_(std::move(executable)) {}
  std::string ExecutablePath() override { return executable_; }

 private:
  std::string executable_;
};

// A port list that names the given ports, or fails with `openResult`.
using FixedPortList = cport::NamedPortListSource;

// A fresh folder under the system's temporary folder; removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// `name` inside `folder`, joined with the platform's own separator.
std::string JoinPath(const std::string& folder, const std::string& name);
// Our UTF-8 text as a std::filesystem path (on Windows a plain string would
// be taken as the ANSI code page).
std::filesystem::path FsPath(const std::string& path);

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& contents);

}  // namespace app::test
