// The application's file system on Windows.
//
// Errors are GetLastError codes. Paths are UTF-8 and go to the wide calls,
// so a name outside the ANSI code page works as well; one with a NUL byte is
// refused (ERROR_INVALID_NAME). A capture file is open to other readers and
// writers, as the application expects. Only files on a disk are read or
// replaced, never a device that answers to a file's name.
#pragma once

#include "fileio/file_system.h"

namespace platform_win32 {

class WindowsFileSystem : public fileio::FileSystem {
 public:
  // A drive ("C:name") ends the folder part too; "\\" joins.
  std::string_view PathDelimiters() const override { return "\\:"; }
  fileio::OsError ReadFile(const std::string& path, std::string& contents) override;
  bool IsNotFound(fileio::OsError error) const override;
  // ERROR_BAD_FILE_TYPE: a device (NUL, CON, COM5 ...), a pipe or a console.
  bool IsNotRegularFile(fileio::OsError error) const override;
  // A temporary file in the same folder, flushed, then put in the target's
  // place by ReplaceFileW (which keeps the target's attributes and security)
  // or, for a new file, moved there. A read-only file is refused. A folder
  // that takes no new file refuses the write (no writing in place here).
  fileio::OsError ReplaceFile(const std::string& path, const std::string& contents) override;
  // The ANSI code page on disk, UTF-8 inside. A file that starts with the
  // UTF-8 byte order mark is UTF-8 on disk and stays so.
  std::string TextFromDisk(const std::string& bytes) const override;
  std::string TextToDisk(const std::string& text) const override;
  // From GetModuleFileNameW.
  std::string ExecutablePath() override;
  // None: a Windows program keeps its settings beside itself.
  std::string UserConfigFolder() override { return {}; }
  // A file without the read-only attribute; any existing folder (its
  // read-only attribute does not keep files out, and its access list is
  // what a write finds out).
  bool MayWrite(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  bool DirectoryExists(const std::string& path) override;
  fileio::OsError MakeDirectory(const std::string& path) override;
  fileio::OsError CreateOrTruncate(const std::string& path, fileio::FileHandle& file) override;
  fileio::OsError WriteFile(fileio::FileHandle file, const void* data, std::size_t count,
                    std::size_t& written) override;
  fileio::OsError CloseFile(fileio::FileHandle file) override;
  // Always 0: a capture file is opened without FILE_SHARE_DELETE, so nobody
  // can delete it or rename it away while it is open.
  fileio::OsError CheckFileName(fileio::FileHandle file, const std::string& path) override;
};

}  // namespace platform_win32
