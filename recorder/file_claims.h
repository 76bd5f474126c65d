// The files every recording of one run has open: capture files, their
// parts and the indexes, of one port or of several. No two of them may be
// one file under two names (a relative and an absolute path, a link, a hard
// link): index lines would land in a capture, or two ports' bytes in one.
// The names are compared before anything is opened (RefusalOfSameFiles);
// the open files here, which also catches hard links and a part opened
// later. Safe to use from several threads (each port writes on its own).
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fileio/file_system.h"

namespace recorder {

class FileClaims {
 public:
  explicit FileClaims(fileio::FileSystem& files) : files_(files) {}

  // Claims the open `file` under `name`; when another open file of the run
  // is the same file, nothing is claimed and its name is returned.
  std::optional<std::string> Claim(fileio::FileHandle file, const std::string& name);
  // Before the file is closed.
  void Release(fileio::FileHandle file);

 private:
  fileio::FileSystem& files_;
  std::mutex mutex_;
  std::vector<std::pair<fileio::FileHandle, std::string>> claimed_;
};

}  // namespace recorder
