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
  // that takes no new file refuses the write. An antivirus, the indexer or a
  // sync client that holds the target a moment makes the replace fail with
  // a sharing error: it is tried a few times more, a few milliseconds apart,
  // and then the existing file is written in place.
  fileio::OsError ReplaceFile(const std::string& path, const std::string& contents) override;
  // The ANSI code page on disk, UTF-8 inside. A file that starts with the
  // UTF-8 byte order mark is UTF-8 on disk and stays so; so is a text with a
  // character the ANSI code page does not hold as it is (written with the
  // mark then): a look-alike would name another file.
  std::string TextFromDisk(const std::string& bytes) const override;
  std::string TextToDisk(const std::string& text) const override;
  // From GetModuleFileNameW.
  std::string ExecutablePath() override;
  // The user's roaming application data (%APPDATA%), where a program
  // installed into Program Files keeps its settings.
  std::string UserConfigFolder() override;
  std::string ProgramFolderName() const override { return "Tessrin"; }
  // A file without the read-only attribute; a folder that takes a new file
  // (tried with a temporary one: a folder's read-only attribute keeps no
  // file out, its access list does, and only a try reads it as Windows
  // applies it).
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
  // Appending by FILE_APPEND_DATA; no link rule (Windows' links need a
  // privilege to make).
  fileio::OsError OpenForWriting(const std::string& path, fileio::WriteMode mode,
                                 fileio::FileHandle& file, uint64_t& size) override;
  // A duplicate of the standard output handle.
  fileio::OsError OpenStandardOutput(fileio::FileHandle& file) override;
  // FlushFileBuffers for a file on a disk; anything else: 0.
  fileio::OsError FlushFile(fileio::FileHandle file) override;
  // FlushFileBuffers of that file alone: a volume is flushed only with
  // administrator rights.
  fileio::OsError FlushDiskOf(const std::string& path) override;
  // By volume serial number and file index.
  bool SameFile(fileio::FileHandle a, fileio::FileHandle b) override;
};

}  // namespace platform_win32
