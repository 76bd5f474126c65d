/*
 * Gives the Win32 answers to the recorder's questions about paths, standard output, local time and
 * error codes. Paths arrive as UTF-8 and are widened before each system call; error texts go back
 * as UTF-8. KindOf and StandardOutputIs share OpenForQuery and close the handle it returns, while
 * the error functions take Win32 codes, not errno values.
 */
#include <io.h>

#include <ctime>

#include "platform/win32/win32_text.h"
#include "platform/win32/windows_api.h"
#include "platform/win32/windows_platform.h"
#include "recorder/split_naming.h"
#include "recorder/system.h"

namespace recorder {

namespace {

class WindowsSystemPlatform : public SystemPlatform {
 public:
  explicit WindowsSystemPlatform(cport::MainThread& mainThread) : platform_(&mainThread) {}
  fileio::FileSystem& Files() override { return platform_.Files(); }

 private:
  platform_win32::WindowsPlatform platform_;
};

// Opened for its attributes only: no access, any sharing, folders too.
HANDLE OpenForQuery(const std::string& path) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened and KindOf would call it
  // Missing. OPEN_EXISTING keeps a query from creating the file. The caller closes the handle.
  return ::CreateFileW(platform_win32::Utf8ToWide(path).c_str(), 0,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

const char* const kPathDelimiters = "\\/";

std::unique_ptr<SystemPlatform> MakeSystemPlatform(cport::MainThread& mainThread) {
  return std::make_unique<WindowsSystemPlatform>(mainThread);
}

FileKind KindOf(const std::string& path) {
  const HANDLE file = OpenForQuery(path);
  if (file == INVALID_HANDLE_VALUE) return FileKind::Missing;
  FileKind kind = FileKind::Other;  // a device such as NUL, CON or a pipe
  BY_HANDLE_FILE_INFORMATION info{};
  // Only a disk handle is asked for attributes. If that query fails, the kind stays Other, since
  // the path did open.
  if (::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info)) {
    kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::Folder
                                                                    : FileKind::Regular;
  }
  ::CloseHandle(file);
  return kind;
}

// The C library has no tm_gmtoff: the local time read back as UTC.
std::chrono::seconds LocalUtcOffset(std::chrono::system_clock::time_point when) {
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  ::localtime_s(&local, &t);
  // _mkgmtime takes the local fields for UTC, so the difference is the offset: 12:00 UTC at UTC+2
  // reads 14:00 locally, which comes back 7200 seconds later than t.
  return std::chrono::seconds(static_cast<int64_t>(::_mkgmtime(&local) - t));
}

bool IsLink(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(platform_win32::Utf8ToWide(path).c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would pass
  // for a link. Junctions count as well as symbolic links.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool StandardOutputIs(const std::string& path) {
  BY_HANDLE_FILE_INFORMATION out{};
  if (!::GetFileInformationByHandle(::GetStdHandle(STD_OUTPUT_HANDLE), &out)) return false;
  const HANDLE file = OpenForQuery(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(file, &info);
  ::CloseHandle(file);
  // The volume's serial number and both halves of the file index must agree; an index alone can
  // recur on another volume.
  return known && info.dwVolumeSerialNumber == out.dwVolumeSerialNumber &&
         info.nFileIndexHigh == out.nFileIndexHigh && info.nFileIndexLow == out.nFileIndexLow;
}

void RemoveFile(const std::string& path) {
  ::DeleteFileW(platform_win32::Utf8ToWide(path).c_str());
}

bool RedrawsInPlace(int fd) {
  // A console that understands ESC [ K (Windows 10 and later, once asked).
  const auto console = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  DWORD mode = 0;
  // GetConsoleMode fails for a file or a pipe, so redirected output is never redrawn in place.
  if (console == INVALID_HANDLE_VALUE || !::GetConsoleMode(console, &mode)) return false;
  // The other mode bits are kept, and the console stays switched after the call. A console that
  // refuses the mode gives false.
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

std::string SystemErrorText(int32_t error) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system stores its own buffer's address in `text`, hence the cast;
  // LocalFree releases it once the message is copied. IGNORE_INSERTS leaves placeholders such as
  // %1 alone, as no arguments are passed.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length > 0 ? std::wstring(text, length) : std::wstring();
  if (text != nullptr) ::LocalFree(text);
  // Without the line end and full stop the system puts after it.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  // A code without a system text still yields its number: "error 12345" if the system knows no
  // such code.
  if (message.empty()) return "error " + std::to_string(error);
  return platform_win32::WideToUtf8(message) + " (error " + std::to_string(error) + ")";
}

bool IsFileExistsError(int32_t error) {
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

bool IsMissingPortError(int32_t error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_DEVICE_NOT_CONNECTED;
}

std::string PortOpenErrorText(int32_t error) {
  // Windows answers a port that another program holds with "access denied".
  if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
    return "busy: another program holds the port";
  if (IsMissingPortError(error)) return "no such port";
  return "cannot open: " + SystemErrorText(error);
}

}  // namespace recorder
