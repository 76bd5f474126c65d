// The application's file system on Linux.
//
// Errors are errno values. Every descriptor is opened close-on-exec. Linux
// has no share modes: a capture file is open to every other reader and
// writer anyway, as the application expects.
#pragma once

#include <atomic>
#include <cerrno>

#include "fileio/file_system.h"
#include "platform/linux/file_name_watch.h"

namespace platform_linux {

class LinuxFileSystem : public fileio::FileSystem {
 public:
  LinuxFileSystem();
  ~LinuxFileSystem() override;
  LinuxFileSystem(const LinuxFileSystem&) = delete;
  LinuxFileSystem& operator=(const LinuxFileSystem&) = delete;
  std::string_view PathDelimiters() const override { return "/"; }
  fileio::OsError ReadFile(const std::string& path, std::string& contents) override;
  bool IsNotFound(fileio::OsError error) const override;
  // ENXIO: a device, a FIFO or a socket, also at the end of a link.
  bool IsNotRegularFile(fileio::OsError error) const override;
  // Temporary file in the same folder, flushed, renamed over the target.
  // A link is followed, so the file it names is replaced and the link stays.
  // A folder that refuses the temporary file or the rename (no write
  // permission, or sticky and another's file) gets the file written in
  // place: the part beyond the old end first, so that a full disk stops
  // the write before an old byte has changed.
  fileio::OsError ReplaceFile(const std::string& path, const std::string& contents) override;
  // From /proc/self/exe.
  std::string ExecutablePath() override;
  // $XDG_CONFIG_HOME when it is an absolute path, else the home folder's
  // .config (from $HOME, else the user database).
  std::string UserConfigFolder() override;
  // By the effective user, as an open for writing would be judged.
  bool MayWrite(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  bool DirectoryExists(const std::string& path) override;
  fileio::OsError MakeDirectory(const std::string& path) override;
  fileio::OsError CreateOrTruncate(const std::string& path, fileio::FileHandle& file) override;
  // O_NONBLOCK for the open (a FIFO without a reader: ENXIO) and, for a
  // FIFO, for its writes (WriteFile); O_NOCTTY.
  fileio::OsError OpenForWriting(const std::string& path, fileio::WriteMode mode,
                                 fileio::FileHandle& file, uint64_t& size) override;
  // A duplicate of descriptor 1; a pipe is opened anew through /proc, for a
  // file description of its own that can be written without blocking.
  fileio::OsError OpenStandardOutput(fileio::FileHandle& file) override;
  // fsync; EINVAL, ENOTSUP or EROFS from anything but a regular file or a
  // folder counts as done.
  fileio::OsError FlushFile(fileio::FileHandle file) override;
  // syncfs on a descriptor of `path`.
  fileio::OsError FlushDiskOf(const std::string& path) override;
  // Device and inode of both.
  bool SameFile(fileio::FileHandle a, fileio::FileHandle b) override;
  // A FIFO or a pipe is written without blocking (O_NONBLOCK on a file
  // description of its own); when it is full, poll waits for room or for
  // CancelWaitingWrites. A regular file is written with one plain write.
  fileio::OsError WriteFile(fileio::FileHandle file, const void* data, std::size_t count,
                            std::size_t& written) override;
  // Raises an eventfd that every waiting write polls; ECANCELED.
  void CancelWaitingWrites() override;
  bool IsCancelled(fileio::OsError error) const override { return error == ECANCELED; }
  fileio::OsError CloseFile(fileio::FileHandle file) override;
  // An fstat of the file and a stat of its name: no link left, or another
  // file under the name. Only a regular file is checked; a device or a FIFO
  // keeps nothing that could be lost. A capture file opened here is looked
  // at only when its watch tells of a change, and at least once a second.
  fileio::OsError CheckFileName(fileio::FileHandle file, const std::string& path) override;
  // The same look, made only when the watch has brought word of a change
  // through the thread's wait set (FileNameWatch::ToldOfChange).
  fileio::OsError CheckFileNameBeforeWrite(fileio::FileHandle file,
                                           const std::string& path) override;
  void WatchName(fileio::FileHandle file) override;
  void UnwatchName(fileio::FileHandle file) override;

 private:
  // The fstat and the stat behind both checks.
  fileio::OsError LookAtName(int file, const std::string& path);

  FileNameWatch names_;
  // Raised by CancelWaitingWrites; -1 without an eventfd, when the flag
  // alone ends the waits that begin afterwards.
  int cancel_ = -1;
  std::atomic<bool> cancelled_{false};
};

}  // namespace platform_linux
