#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <filesystem>

#include "view/platform.h"

namespace view {

struct ChangeWatch::State {
  std::vector<HANDLE> handles;
};

ChangeWatch::ChangeWatch() : state_(std::make_unique<State>()) {}

ChangeWatch::~ChangeWatch() {
  for (HANDLE h : state_->handles) FindCloseChangeNotification(h);
}

bool ChangeWatch::Watch(const std::string& folder, std::string& why) {
  if (state_->handles.size() >= MAXIMUM_WAIT_OBJECTS) {
    why = "too many folders";
    return false;
  }
  const std::wstring wide = std::filesystem::path(folder).wstring();
  const HANDLE h = FindFirstChangeNotificationW(
      wide.c_str(), FALSE,
      FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
  if (h == INVALID_HANDLE_VALUE) {
    why = "change notifications refused (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  state_->handles.push_back(h);
  return true;
}

void ChangeWatch::Wait() {
  if (state_->handles.empty()) {
    Sleep(1000);
    return;
  }
  // A file being written reports its size late (the folder entry is
  // updated lazily), so the second's guard matters more here.
  const DWORD n = static_cast<DWORD>(state_->handles.size());
  const DWORD got = WaitForMultipleObjects(n, state_->handles.data(), FALSE, 1000);
  if (got >= WAIT_OBJECT_0 && got < WAIT_OBJECT_0 + n) {
    for (HANDLE h : state_->handles) {
      if (WaitForSingleObject(h, 0) == WAIT_OBJECT_0) FindNextChangeNotification(h);
    }
  }
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  const std::wstring wide = std::filesystem::path(path).wstring();
  const HANDLE h =
      CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL ok = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  if (!ok) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

void UseBinaryOutput() { _setmode(_fileno(stdout), _O_BINARY); }

}  // namespace view
