#include "platform/win32/windows_file_system.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/win32/win32_text.h"
#include "platform/win32/windows_api.h"

namespace platform_win32 {

namespace {

using platform_win32::AnsiToUtf8;
using platform_win32::Utf8ToAnsi;
using platform_win32::Utf8ToWide;
using platform_win32::WideToUtf8;

fileio::OsError LastError() { return static_cast<fileio::OsError>(::GetLastError()); }

HANDLE AsHandle(fileio::FileHandle file) { return reinterpret_cast<HANDLE>(file); }

bool StartsWithByteOrderMark(const std::string& text) { return text.rfind("\xEF\xBB\xBF", 0) == 0; }

// A NUL byte would end the name early and name another file.
bool HasNul(const std::string& path) { return path.find('\0') != std::string::npos; }

// True for an open handle of a file on a disk, not a device, pipe or console.
bool IsDiskFile(HANDLE file) { return ::GetFileType(file) == FILE_TYPE_DISK; }

// Writes all of `contents`; a short write is a full disk.
fileio::OsError WriteAll(HANDLE file, const std::string& contents) {
  size_t done = 0;
  while (done < contents.size()) {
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
  static std::atomic<unsigned> counter{0};
  return target + L".~" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
         std::to_wstring(counter.fetch_add(1)) + L".tmp";
}

}  // namespace

fileio::OsError WindowsFileSystem::ReadFile(const std::string& path, std::string& contents) {
  contents.clear();
  if (HasNul(path)) return ERROR_INVALID_NAME;
  const HANDLE file = ::CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  LARGE_INTEGER size{};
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
    if (n == 0) break;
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

bool WindowsFileSystem::IsNotFound(fileio::OsError error) const {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool WindowsFileSystem::IsNotRegularFile(fileio::OsError error) const { return error == ERROR_BAD_FILE_TYPE; }

fileio::OsError WindowsFileSystem::ReplaceFile(const std::string& path, const std::string& contents) {
  if (HasNul(path)) return ERROR_INVALID_NAME;
  const std::wstring target = Utf8ToWide(path);
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  bool exists = false;
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // Replacing a file needs only the folder's permission; a directory or a
    // file made read-only must still be refused.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return ERROR_ACCESS_DENIED;
    // Only a file on a disk is replaced, never a device that answers to a
    // file's name (NUL, COM5 ...). Opened for no access: nothing is touched.
    const HANDLE probe = ::CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return LastError();
    const bool disk = IsDiskFile(probe);
    ::CloseHandle(probe);
    if (!disk) return ERROR_BAD_FILE_TYPE;
    exists = true;
  } else if (!IsNotFound(LastError())) {
    return LastError();
  }

  std::wstring temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temp = TemporaryName(target);
    file = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) return LastError();
  }
  if (file == INVALID_HANDLE_VALUE) return ERROR_FILE_EXISTS;

  fileio::OsError error = WriteAll(file, contents);
  if (error == 0 && !::FlushFileBuffers(file)) error = LastError();
  if (!::CloseHandle(file) && error == 0) error = LastError();
  if (error == 0) {
    const BOOL moved = exists ? ::ReplaceFileW(target.c_str(), temp.c_str(), nullptr,
                                               REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                              : ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    if (!moved) error = LastError();
    // Wine's ReplaceFileW keeps no attributes of the file it replaces.
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (error == 0 && exists && (attributes & kept) != 0) ::SetFileAttributesW(target.c_str(), attributes & kept);
  }
  if (error != 0) ::DeleteFileW(temp.c_str());
  return error;
}

std::string WindowsFileSystem::TextFromDisk(const std::string& bytes) const {
  return StartsWithByteOrderMark(bytes) ? bytes : AnsiToUtf8(bytes);
}

std::string WindowsFileSystem::TextToDisk(const std::string& text) const {
  return StartsWithByteOrderMark(text) ? text : Utf8ToAnsi(text);
}

std::string WindowsFileSystem::ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      return WideToUtf8(buffer);
    }
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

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
  if (path.empty()) return false;
  const DWORD attributes = ::GetFileAttributesW(Utf8ToWide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) || !(attributes & FILE_ATTRIBUTE_READONLY);
}

fileio::OsError WindowsFileSystem::MakeDirectory(const std::string& path) {
  if (HasNul(path)) return ERROR_INVALID_NAME;
  return ::CreateDirectoryW(Utf8ToWide(path).c_str(), nullptr) ? 0 : LastError();
}

fileio::OsError WindowsFileSystem::CreateOrTruncate(const std::string& path, fileio::FileHandle& file) {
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

fileio::OsError WindowsFileSystem::WriteFile(fileio::FileHandle file, const void* data, std::size_t count,
                                     std::size_t& written) {
  written = 0;
  DWORD n = 0;
  if (!::WriteFile(AsHandle(file), data, static_cast<DWORD>(count), &n, nullptr)) return LastError();
  written = n;
  return 0;
}

fileio::OsError WindowsFileSystem::CloseFile(fileio::FileHandle file) {
  if (file == fileio::kNoFile) return ERROR_INVALID_HANDLE;
  return ::CloseHandle(AsHandle(file)) ? 0 : LastError();
}

fileio::OsError WindowsFileSystem::CheckFileName(fileio::FileHandle /*file*/, const std::string& /*path*/) {
  return 0;
}

}  // namespace platform_win32
