// The one exception type of the serial port component.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace cport {

// Error codes of the component. The numbers are fixed: callers and stored
// diagnostics compare them, so codes keep their numbers even when nothing
// raises them.
enum ComErrorCode : int32_t {
  CError_OpenFailed = 1,
  CError_WriteFailed = 2,
  CError_ReadFailed = 3,
  CError_InvalidAsync = 4,
  CError_PurgeFailed = 5,
  CError_AsyncCheck = 6,
  CError_SetStateFailed = 7,
  CError_TimeoutsFailed = 8,
  CError_SetupComFailed = 9,
  CError_ClearComFailed = 10,
  CError_ModemStatFailed = 11,
  CError_EscapeComFailed = 12,
  CError_TransmitFailed = 13,
  CError_ConnChangeProp = 14,
  CError_EnumPortsFailed = 15,
  CError_StoreFailed = 16,
  CError_LoadFailed = 17,
  CError_RegFailed = 18,
  CError_LedStateFailed = 19,
  CError_ThreadCreated = 20,
  CError_WaitFailed = 21,
  CError_HasLink = 22,
  CError_RegError = 23,
  CError_DeviceDisconnected = 24,
};

class EComPort : public std::runtime_error {
 public:
  // Without an operating-system code: WinErrorCode() is -1.
  explicit EComPort(int32_t code);
  // With the operating-system code of the failed call (errno on Linux,
  // GetLastError on Windows; a registry call's own result for code 23).
  EComPort(int32_t code, int32_t winErrorCode);

  int32_t WinErrorCode() const noexcept { return winErrorCode_; }
  int32_t ErrorCode() const noexcept { return errorCode_; }

  // The fixed English text of a code; empty for a code outside 1..24.
  static const char* MessageText(int32_t code) noexcept;

 private:
  int32_t winErrorCode_;
  int32_t errorCode_;
};

}  // namespace cport
