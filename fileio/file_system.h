// The narrow interface to the file system, for the window's application,
// the command-line recorder and the platforms that implement it.
//
// Neither front end includes a platform header; the program's entry hands
// it one implementation of this interface (platform/linux on Linux,
// platform/win32 on Windows). Every operation that can fail returns 0 on
// success or the operating system's error code (errno on Linux,
// GetLastError on Windows). The names keep clear of the Windows API's
// macros (CreateFile, CreateDirectory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cport/os_error.h"

namespace fileio {

using cport::OsError;  // 0 = success

// An open file. The value is the platform's own (a descriptor, a HANDLE).
using FileHandle = intptr_t;
inline constexpr FileHandle kNoFile = -1;

// The directory part of a path: everything up to and including its last
// delimiter (one of `delimiters`, FileSystem::PathDelimiters); empty when it
// has none.
inline std::string ExtractFilePath(const std::string& path, std::string_view delimiters) {
  const std::size_t last = path.find_last_of(delimiters);
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

// The name part of a path: everything after its last delimiter.
inline std::string ExtractFileName(const std::string& path, std::string_view delimiters) {
  const std::size_t last = path.find_last_of(delimiters);
  return last == std::string::npos ? path : path.substr(last + 1);
}

// The largest file ReadFile reads: far beyond any settings file (a large
// one holds a few kilobytes, the biggest seen in use ten megabytes), and
// small enough that a file read in whole never strains the memory.
inline constexpr std::size_t kMaxReadFileSize = std::size_t{64} << 20;

// How OpenForWriting treats a file that exists already; a missing one is
// created in every mode.
enum class WriteMode {
  Truncate,   // cut to length 0
  Append,     // every write goes to its end
  CreateNew,  // refused (the platform's "exists" error), also a link of that name
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The characters that end the directory part of a path, the first of
  // them the one to join with ("/" on Linux; "\\:" on Windows, where a
  // drive ends it too).
  virtual std::string_view PathDelimiters() const = 0;

  // Reads the whole file into `contents` (left empty on failure). Only a
  // regular file is read: a folder, a device, a FIFO or a socket is refused
  // without being opened for long or read, and so is a file larger than
  // kMaxReadFileSize.
  virtual OsError ReadFile(const std::string& path, std::string& contents) = 0;
  // True when `error` (from ReadFile) means that the file does not exist.
  virtual bool IsNotFound(OsError error) const = 0;
  // True when `error` (from ReadFile or ReplaceFile) means that the name
  // leads to something that exists but is neither a regular file nor a
  // folder: a device, a FIFO or a socket.
  virtual bool IsNotRegularFile(OsError error) const = 0;

  // Replaces the file's contents as one step: a crash or a full disk leaves
  // either the old or the new contents, never a part. An existing file keeps
  // its permissions; a missing one is created. Only a regular file is ever
  // replaced (a device, a FIFO or a socket, also at the end of a link, is
  // refused and left as it is). A read-only file (one without any write
  // permission) is refused, for every user, as is a file the user may not
  // write. Where the folder takes no new file but the file may be written,
  // the file is written in place, whole, and flushed; a full disk then
  // leaves the old contents. A missing file in such a folder is refused.
  virtual OsError ReplaceFile(const std::string& path, const std::string& contents) = 0;

  // A text file's bytes as the application's text (UTF-8), and back. The
  // application's settings are text; the platform may keep its text files in
  // another code page (Windows: the ANSI one). Unchanged unless overridden.
  virtual std::string TextFromDisk(const std::string& bytes) const { return bytes; }
  virtual std::string TextToDisk(const std::string& text) const { return text; }

  // The full path of the running executable; empty if it cannot be found.
  virtual std::string ExecutablePath() = 0;
  // The user's own folder for the settings of programs, ending in a
  // delimiter (on Linux $XDG_CONFIG_HOME, else ~/.config/); empty where
  // programs keep their settings beside themselves only, or where the user
  // has no such folder. It need not exist yet.
  virtual std::string UserConfigFolder() = 0;
  // The name of the program's own folder in UserConfigFolder(): in lower
  // case, as Linux names them ("tessrin"); Windows writes it as the program
  // is named.
  virtual std::string ProgramFolderName() const { return "tessrin"; }
  // True when this process may write the existing file, or create and
  // remove entries in the existing folder, as far as permissions and a
  // read-only mount tell.
  virtual bool MayWrite(const std::string& path) = 0;

  // A path with a NUL byte names no file: every operation refuses it.

  // True only when an entry of that name exists and is not a directory.
  virtual bool FileExists(const std::string& path) = 0;
  // True only when the path names an existing directory; false for "".
  virtual bool DirectoryExists(const std::string& path) = 0;
  // Creates one directory whose parent exists.
  virtual OsError MakeDirectory(const std::string& path) = 0;

  // Creates the file, or truncates an existing one to length 0, opened for
  // reading and writing; other programs may read and write it meanwhile.
  virtual OsError CreateOrTruncate(const std::string& path, FileHandle& file) = 0;
  // Opens the file for writing as `mode` says; `size` receives what it holds
  // already (appending: where the first write goes). A FIFO, a pipe or a
  // device is opened as it is: a FIFO without a reader is refused at once
  // (ENXIO on Linux) rather than waited for. A link in a sticky folder that
  // every user may write is followed only when it belongs to this process's
  // user or to the folder's owner, whatever the system's own rule, so that a
  // link another user planted there cannot lead a privileged writer to a
  // file of its choosing (EACCES). The file is watched as CreateOrTruncate's
  // are (CheckFileName).
  virtual OsError OpenForWriting(const std::string& path, WriteMode mode, FileHandle& file,
                                 uint64_t& size) = 0;
  // A handle of its own onto the process's standard output, closed with
  // CloseFile like any file; standard output stays open. Where it is a pipe,
  // its writes wait for the reader as a FIFO's do (WriteFile).
  virtual OsError OpenStandardOutput(FileHandle& file) = 0;
  // Makes what was written to the file durable on its disk. A target that
  // keeps nothing (a pipe, a terminal, a device such as /dev/null) has
  // nothing to flush: 0.
  virtual OsError FlushFile(FileHandle file) = 0;
  // Makes everything written to the disk that `path` (a file or a folder)
  // lies on durable, for many files at once: one call instead of a
  // FlushFile for each (Linux: syncfs). Where the system has no such call,
  // only the file `path` names is flushed (Windows).
  virtual OsError FlushDiskOf(const std::string& path) = 0;
  // True when both open files are one file (also under two names, through
  // a link or a hard link).
  virtual bool SameFile(FileHandle a, FileHandle b) = 0;

  // One write straight to the operating system at the file's current end;
  // `written` receives the number of bytes it took (fewer on a full disk,
  // also when an error comes after a part was taken). Where a slow reader
  // sets the pace (a FIFO, a pipe as standard output), the write waits for
  // the reader to take all of it, until CancelWaitingWrites: then it returns
  // what was taken so far, with the error IsCancelled names.
  virtual OsError WriteFile(FileHandle file, const void* data, std::size_t count,
                            std::size_t& written) = 0;
  // Ends every wait of WriteFile for a reader, now and from then on, so that
  // a reader that stays but takes nothing cannot hold a writer that is to
  // stop. A write that need not wait still goes through. A file system whose
  // writes never wait for a reader ignores it.
  virtual void CancelWaitingWrites() {}
  // True when `error` (from WriteFile) means that CancelWaitingWrites ended it.
  virtual bool IsCancelled(OsError /*error*/) const { return false; }
  // Releases the file; fails, among others, for a file that is not open.
  virtual OsError CloseFile(FileHandle file) = 0;
  // ENOENT once what is written to the open `file` is lost to whoever
  // looks for it under `path`: the file has been deleted (no name is left
  // to it), or another file has taken that name. 0 otherwise, also when the
  // file was only moved, or its name cannot be looked up just now: it keeps
  // what is written under its new name. With an empty `path` (a file that
  // has no name of its own, such as standard output), only a deletion counts.
  virtual OsError CheckFileName(FileHandle file, const std::string& path) = 0;
  // What CheckFileName would say, asked before a write, where the file
  // system already knows of a change without asking the system now (on
  // Linux: the file's watch, through the thread's wait set); 0 when it
  // knows of none, and always on a file system that is told nothing. A
  // writer asks it first so that nothing more goes into a file already
  // known to be lost; CheckFileName after the write stays the check.
  virtual OsError CheckFileNameBeforeWrite(FileHandle /*file*/, const std::string& /*path*/) {
    return 0;
  }
  // A file opened elsewhere is announced after it is opened and before it
  // is closed, so that CheckFileName can watch it as it watches the files
  // CreateOrTruncate and OpenForWriting open. A file system that watches
  // nothing ignores both.
  virtual void WatchName(FileHandle /*file*/) {}
  virtual void UnwatchName(FileHandle /*file*/) {}
};

}  // namespace fileio
