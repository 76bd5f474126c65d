// What the window tests share: a program folder of their own, a port list
// they choose, and the file system seen through that folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cport/port_list.h"
#include "platform/linux/linux_file_system.h"

namespace app::test {

// The real file system, except that the running executable lies in a
// folder of the test's own.
class ProgramFolderFileSystem : public posix::LinuxFileSystem {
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

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& contents);

}  // namespace app::test
