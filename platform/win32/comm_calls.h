// The Win32 calls a serial device makes on its handle, through one object so
// that a test can stand in for a driver that Wine does not imitate: one that
// rejects a wait at once while the port is there, that completes waits with
// an empty mask again and again, or that never completes a cancelled
// request. Each call is the Win32 function of the same name.
#pragma once

#include "platform/win32/windows_api.h"

namespace platform_win32 {

class CommCalls {
 public:
  virtual ~CommCalls() = default;
  virtual BOOL SetCommMask(HANDLE h, DWORD mask) { return ::SetCommMask(h, mask); }
  virtual BOOL WaitCommEvent(HANDLE h, DWORD* mask, OVERLAPPED* overlapped) {
    return ::WaitCommEvent(h, mask, overlapped);
  }
  virtual BOOL GetOverlappedResult(HANDLE h, OVERLAPPED* overlapped, DWORD* transferred,
                                   BOOL wait) {
    return ::GetOverlappedResult(h, overlapped, transferred, wait);
  }
  virtual BOOL GetCommModemStatus(HANDLE h, DWORD* status) {
    return ::GetCommModemStatus(h, status);
  }
  virtual BOOL ReadFile(HANDLE h, void* buffer, DWORD count, DWORD* read, OVERLAPPED* overlapped) {
    return ::ReadFile(h, buffer, count, read, overlapped);
  }
  virtual BOOL CancelIoEx(HANDLE h, OVERLAPPED* overlapped) { return ::CancelIoEx(h, overlapped); }
  virtual BOOL CloseHandle(HANDLE h) { return ::CloseHandle(h); }

  // The calls as Windows makes them.
  static CommCalls& System();
};

}  // namespace platform_win32
