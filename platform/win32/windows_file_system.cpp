/*
 * Implements file access over the wide Win32 calls: reading a whole file, replacing one by way of
 * a temporary file, writing through open handles, and questions about paths. Paths are converted
 * from UTF-8 after a check for NUL bytes, and failures come back as error codes. The text
 * conversions work as a pair: TextFromDisk leaves a byte order mark in the text, and TextToDisk
 * chooses the encoding by it. The object holds no state; the atomic counter behind the temporary
 * names is the one thing calls share. A handle given out by an opening call belongs to the caller
 * until CloseFile.
 */
#include "platform/win32/windows_file_system.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/win32/win32_text.h"
#include "platform/win32/windows_api.h"
// After <windows.h>: the known folders.
#include <knownfolders.h>
#include <shlobj.h>

namespace platform_win32 {

namespace {

using platform_win32::AnsiToUtf8;
using platform_win32::Utf8ToWide;
using platform_win32::WideToUtf8;

// The code is kept per thread and overwritten by later calls, so it must be read right after the
// call that failed, before a CloseHandle or any other clean-up.
fileio::OsError LastError() { return static_cast<fileio::OsError>(::GetLastError()); }

HANDLE AsHandle(fileio::FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// Searching backwards from position 0 can match only at the very start, so a long text is not
// scanned.
bool StartsWithByteOrderMark(const std::string& text) { return text.rfind("\xEF\xBB\xBF", 0) == 0; }

// A NUL byte would end the name early and name another file.
bool HasNul(const std::string& path) { return path.find('\0') != std::string::npos; }

// True for an open handle of a file on a disk, not a device, pipe or console.
bool IsDiskFile(HANDLE file) { return ::GetFileType(file) == FILE_TYPE_DISK; }

// Writes all of `contents`; a short write is a full disk.
fileio::OsError WriteAll(HANDLE file, const std::string& contents) {
  size_t done = 0;
  while (done < contents.size()) {
    // WriteFile counts in a DWORD, which a size_t can exceed, so the data goes out in pieces of at
    // most 1 MiB: 2.5 MiB takes writes of 1, 1 and 0.5 MiB. A piece written in part is continued
    // from `done`.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(contents.size() - done, 1u << 20));
    DWORD n = 0;
    if (!::WriteFile(file, contents.data() + done, chunk, &n, nullptr)) return LastError();
    if (n == 0) return ERROR_DISK_FULL;
    done += n;
  }
  return 0;
}

// A name beside `target` that no other writer uses at the same time.
std::wstring TemporaryName(const std::wstring& target) {
  // The process id keeps processes apart and the atomic counter the threads of one process. In
  // process 1200 the first name for "a.ini" is "a.ini.~1200-0.tmp".
  static std::atomic<unsigned> counter{0};
  return target + L".~" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
         std::to_wstring(counter.fetch_add(1)) + L".tmp";
}

// What an antivirus, the indexer or a sync client that holds a file a moment
// makes ReplaceFileW fail with.
bool IsPassingHold(fileio::OsError error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_UNABLE_TO_REMOVE_REPLACED ||
         error == ERROR_UNABLE_TO_MOVE_REPLACEMENT;
}

// How often, and how far apart, a held file is tried again before it is
// written in place: about a quarter of a second in all.
constexpr int kReplaceAttempts = 5;
constexpr DWORD kReplacePauseMs = 50;

// Writes the existing file in place, whole, and flushes it. The file is first
// made as long as the longer of both contents, so that a full disk fails
// before anything is overwritten.
fileio::OsError WriteInPlace(const std::wstring& target, const std::string& contents) {
  const HANDLE file = ::CreateFileW(target.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  fileio::OsError error = 0;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file, &size)) error = LastError();
  LARGE_INTEGER at{};
  // With 10 bytes on disk and 4 to write, the length stays 10 for now; with 4 on disk and 10 to
  // write, the file grows to 10 here, and a disk without room fails while the old 4 bytes are
  // still whole.
  at.QuadPart = std::max<LONGLONG>(size.QuadPart, static_cast<LONGLONG>(contents.size()));
  if (error == 0 && (!::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !::SetEndOfFile(file)))
    error = LastError();
  at.QuadPart = 0;
  if (error == 0 && !::SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) error = LastError();
  if (error == 0) error = WriteAll(file, contents);
  // The file pointer stands just behind the last byte written, so this cuts off what is left of a
  // longer old content: 10 bytes overwritten by 4 end up as 4.
  if (error == 0 && !::SetEndOfFile(file)) error = LastError();
  if (error == 0 && !::FlushFileBuffers(file)) error = LastError();
  // The handle is closed whatever happened before, but an earlier error is the one reported.
  if (!::CloseHandle(file) && error == 0) error = LastError();
  return error;
}

}  // namespace

// Reads in blocks of 64 KiB up to fileio::kMaxReadFileSize. `contents` is empty after any error,
// so a caller never sees half a file.
fileio::OsError WindowsFileSystem::ReadFile(const std::string& path, std::string& contents) {
  contents.clear();
  if (HasNul(path)) return ERROR_INVALID_NAME;
  const HANDLE file = ::CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  LARGE_INTEGER size{};
  // A device or pipe is refused before the first read, which could otherwise block, and a file
  // already over the limit before any of it is loaded.
  if (!IsDiskFile(file) || !::GetFileSizeEx(file, &size) ||
      static_cast<unsigned long long>(size.QuadPart) > fileio::kMaxReadFileSize) {
    const fileio::OsError refused = IsDiskFile(file) ? ERROR_FILE_TOO_LARGE : ERROR_BAD_FILE_TYPE;
    ::CloseHandle(file);
    return refused;
  }
  char buffer[65536];
  fileio::OsError error = 0;
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
      error = LastError();
      break;
    }
    // A successful read of 0 bytes is the end of the file.
    if (n == 0) break;
    // The limit is checked again while reading, because the file is shared with writers and may
    // have grown since its size was taken.
    if (contents.size() + n > fileio::kMaxReadFileSize) {
      error = ERROR_FILE_TOO_LARGE;
      break;
    }
    contents.append(buffer, n);
  }
  ::CloseHandle(file);
  if (error != 0) contents.clear();
  return error;
}

// Both codes mean a missing name: the first when the file is absent from its folder, the second
// when a folder on the way is absent.
bool WindowsFileSystem::IsNotFound(fileio::OsError error) const {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool WindowsFileSystem::IsNotRegularFile(fileio::OsError error) const {
  return error == ERROR_BAD_FILE_TYPE;
}

// Works in three stages: refuse a target that must not be replaced, write and flush a complete
// temporary file, then swap it in. Until the swap the target keeps its old content, so a failure
// while writing costs only the temporary file.
fileio::OsError WindowsFileSystem::ReplaceFile(const std::string& path,
                                               const std::string& contents) {
  if (HasNul(path)) return ERROR_INVALID_NAME;
  const std::wstring target = Utf8ToWide(path);
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  bool exists = false;
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // Replacing a file needs only the folder's permission; a directory or a
    // file made read-only must still be refused.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
      return ERROR_ACCESS_DENIED;
    // Only a file on a disk is replaced, never a device that answers to a
    // file's name (NUL, COM5 ...). Opened for no access: nothing is touched.
    const HANDLE probe =
        ::CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return LastError();
    const bool disk = IsDiskFile(probe);
    ::CloseHandle(probe);
    if (!disk) return ERROR_BAD_FILE_TYPE;
    // Decides later between replacing and moving, whether a failed swap may be tried again, and
    // whether attributes are put back.
    exists = true;
  } else if (!IsNotFound(LastError())) {
    // A missing folder does not end here: it counts as not found, and the error comes from
    // creating the temporary file in it.
    return LastError();
  }

  std::wstring temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  // CREATE_NEW never opens a file that is already there. A leftover with the same name, possible
  // once a process id is used again, only moves the counter on to the next name.
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temp = TemporaryName(target);
    file = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) return LastError();
  }
  if (file == INVALID_HANDLE_VALUE) return ERROR_FILE_EXISTS;

  fileio::OsError error = WriteAll(file, contents);
  // The data must be on the disk before the swap; otherwise a power loss could leave the target's
  // name on a file whose content was never stored.
  if (error == 0 && !::FlushFileBuffers(file)) error = LastError();
  if (!::CloseHandle(file) && error == 0) error = LastError();
  // After ERROR_UNABLE_TO_MOVE_REPLACEMENT the target is gone (there is no
  // backup name) and the fresh file still has its own: it is moved there.
  bool inPlace = false;
  // Not entered when writing, flushing or closing failed; that error then goes straight to the
  // removal of the temporary file.
  for (int attempt = 1; error == 0; ++attempt) {
    // Looked up anew for each attempt, since a failed ReplaceFileW can leave no target behind, and
    // ReplaceFileW needs one to exist. The move is not told to overwrite, so it fails if another
    // program has created the target meanwhile.
    const bool targetThere =
        exists && ::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
    const BOOL done = targetThere
                          ? ::ReplaceFileW(target.c_str(), temp.c_str(), nullptr,
                                           REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                          : ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    if (done) break;
    error = LastError();
    // A failed move of a new file is final. An existing target is tried again only for the errors
    // that a short hold by another program causes.
    if (!exists || !IsPassingHold(error)) break;
    // Attempts 1 to 4 are each followed by a 50 ms pause, so about 200 ms have passed when the
    // fifth fails. Writing in place needs a target that was there at that attempt.
    if (attempt == kReplaceAttempts) {
      inPlace = targetThere;
      break;
    }
    error = 0;
    ::Sleep(kReplacePauseMs);
  }
  if (inPlace) {
    ::DeleteFileW(temp.c_str());
    return WriteInPlace(target, contents);
  }
  if (error == 0) {
    // Wine's ReplaceFileW keeps no attributes of the file it replaces.
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    // `attributes` was read before the swap, so it still describes the old file. The result is not
    // checked: the new content is already in place, and a lost attribute does not make the write a
    // failure.
    if (error == 0 && exists && (attributes & kept) != 0)
      ::SetFileAttributesW(target.c_str(), attributes & kept);
  }
  if (error != 0) ::DeleteFileW(temp.c_str());
  return error;
}

// The mark stays at the front of the returned text, because TextToDisk recognises by it that the
// file has to be written as UTF-8 again.
std::string WindowsFileSystem::TextFromDisk(const std::string& bytes) const {
  return StartsWithByteOrderMark(bytes) ? bytes : AnsiToUtf8(bytes);
}

std::string WindowsFileSystem::TextToDisk(const std::string& text) const {
  if (StartsWithByteOrderMark(text)) return text;
  std::string ansi;
  // With code page 1252, "é" fits and becomes the single byte E9. "Ł" does not, so that text is
  // written as EF BB BF C5 81, and TextFromDisk later takes it as UTF-8.
  if (Utf8ToAnsiExactly(text, ansi)) return ansi;
  return "\xEF\xBB\xBF" + text;
}

std::string WindowsFileSystem::ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // A path that does not fit is cut and the buffer's full size returned, so only a smaller
    // result is complete. The buffer doubles from 260 characters; 33280 is the last size tried, as
    // it passes the 32768 limit below.
    if (n < buffer.size()) {
      buffer.resize(n);
      return WideToUtf8(buffer);
    }
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

// Any failure to read the attributes, denied access included, counts as not there.
bool WindowsFileSystem::FileExists(const std::string& path) {
  if (path.empty() || HasNul(path)) return false;
  const DWORD attributes = ::GetFileAttributesW(Utf8ToWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool WindowsFileSystem::DirectoryExists(const std::string& path) {
  if (path.empty() || HasNul(path)) return false;
  const DWORD attributes = ::GetFileAttributesW(Utf8ToWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool WindowsFileSystem::MayWrite(const std::string& path) {
  if (path.empty() || HasNul(path)) return false;
  std::wstring name = Utf8ToWide(path);
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return !(attributes & FILE_ATTRIBUTE_READONLY);
  // Without the separator the probe would land beside the folder and test its parent: "C:\Logs"
  // has to give "C:\Logs\Tessrin.~1200-0.tmp", not "C:\LogsTessrin.~1200-0.tmp".
  if (name.back() != L'\\' && name.back() != L'/') name += L'\\';
  // Gone again when it is closed.
  const HANDLE probe =
      ::CreateFileW(TemporaryName(name + L"Tessrin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(probe);
  return true;
}

std::string WindowsFileSystem::UserConfigFolder() {
  // The shell allocates this string, and it has to be freed after a failure as well; CoTaskMemFree
  // accepts null.
  PWSTR folder = nullptr;
  std::string result;
  if (SUCCEEDED(
          ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder))) {
    result = WideToUtf8(folder);
    // The folder ends in a backslash, so a name can be appended directly. An empty result means
    // the folder could not be found out.
    if (!result.empty() && result.back() != '\\') result += '\\';
  }
  ::CoTaskMemFree(folder);
  return result;
}

// Makes the last folder of the path only, so its parent must exist. A folder already there is
// reported as ERROR_ALREADY_EXISTS.
fileio::OsError WindowsFileSystem::MakeDirectory(const std::string& path) {
  if (HasNul(path)) return ERROR_INVALID_NAME;
  return ::CreateDirectoryW(Utf8ToWide(path).c_str(), nullptr) ? 0 : LastError();
}

// An existing file loses its content at once. `file` is a usable handle only when 0 is returned,
// otherwise fileio::kNoFile.
fileio::OsError WindowsFileSystem::CreateOrTruncate(const std::string& path,
                                                    fileio::FileHandle& file) {
  if (HasNul(path)) {
    file = fileio::kNoFile;
    return ERROR_INVALID_NAME;
  }
  const HANDLE h = ::CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    file = fileio::kNoFile;
    return LastError();
  }
  file = reinterpret_cast<fileio::FileHandle>(h);
  return 0;
}

// Makes a single system call and does not loop as WriteAll does, so the caller has to compare
// `written` with `count`. After an error `written` is 0.
fileio::OsError WindowsFileSystem::WriteFile(fileio::FileHandle file, const void* data,
                                             std::size_t count, std::size_t& written) {
  written = 0;
  DWORD n = 0;
  if (!::WriteFile(AsHandle(file), data, static_cast<DWORD>(count), &n, nullptr))
    return LastError();
  written = n;
  return 0;
}

fileio::OsError WindowsFileSystem::CloseFile(fileio::FileHandle file) {
  if (file == fileio::kNoFile) return ERROR_INVALID_HANDLE;
  return ::CloseHandle(AsHandle(file)) ? 0 : LastError();
}

fileio::OsError WindowsFileSystem::CheckFileName(fileio::FileHandle /*file*/,
                                                 const std::string& /*path*/) {
  return 0;
}

fileio::OsError WindowsFileSystem::OpenForWriting(const std::string& path, fileio::WriteMode mode,
                                                  fileio::FileHandle& file, uint64_t& size) {
  file = fileio::kNoFile;
  size = 0;
  if (HasNul(path)) return ERROR_INVALID_NAME;
  // Appending by the access right alone: every write goes to the end.
  const DWORD access =
      mode == fileio::WriteMode::Append ? FILE_APPEND_DATA | SYNCHRONIZE : GENERIC_WRITE;
  // Truncate empties an existing file or creates one, Append keeps what is there or creates one,
  // and the remaining mode fails when the name is already taken.
  const DWORD disposition = mode == fileio::WriteMode::Truncate ? CREATE_ALWAYS
                            : mode == fileio::WriteMode::Append ? OPEN_ALWAYS
                                                                : CREATE_NEW;
  const HANDLE h =
      ::CreateFileW(Utf8ToWide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  LARGE_INTEGER length{};
  // The size is what the file held at opening: 500 for an append to 500 bytes, 0 for a new or
  // emptied file. Anything not on a disk has no length to ask for and stays at 0.
  if (::GetFileType(h) == FILE_TYPE_DISK && ::GetFileSizeEx(h, &length)) {
    size = static_cast<uint64_t>(length.QuadPart);
  }
  file = reinterpret_cast<fileio::FileHandle>(h);
  return 0;
}

fileio::OsError WindowsFileSystem::OpenStandardOutput(fileio::FileHandle& file) {
  file = fileio::kNoFile;
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  // Null means the process has no standard output, as is usual for a program with windows; the
  // other value means the query failed.
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  HANDLE copy = nullptr;
  // The caller closes what it gets with CloseFile; closing the duplicate leaves the process's own
  // standard output open.
  if (!::DuplicateHandle(::GetCurrentProcess(), out, ::GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    return LastError();
  }
  file = reinterpret_cast<fileio::FileHandle>(copy);
  return 0;
}

fileio::OsError WindowsFileSystem::FlushFile(fileio::FileHandle file) {
  // A pipe, a console or a device keeps nothing to flush.
  if (::GetFileType(AsHandle(file)) != FILE_TYPE_DISK) return 0;
  return ::FlushFileBuffers(AsHandle(file)) ? 0 : LastError();
}

fileio::OsError WindowsFileSystem::FlushDiskOf(const std::string& path) {
  if (HasNul(path)) return ERROR_INVALID_NAME;
  // FlushFileBuffers demands write access, although nothing is written here.
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder too.
  const HANDLE h = ::CreateFileW(Utf8ToWide(path).c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  const fileio::OsError error = FlushFile(reinterpret_cast<fileio::FileHandle>(h));
  ::CloseHandle(h);
  return error;
}

// A file index is unique only within its volume, so the serial number is compared as well. The
// index is 64 bits in two halves, and both must match. If either handle cannot be queried, the
// files count as different.
bool WindowsFileSystem::SameFile(fileio::FileHandle a, fileio::FileHandle b) {
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  if (!::GetFileInformationByHandle(AsHandle(a), &first) ||
      !::GetFileInformationByHandle(AsHandle(b), &second)) {
    return false;
  }
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

}  // namespace platform_win32
