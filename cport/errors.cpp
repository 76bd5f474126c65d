#include "cport/errors.h"

#include <array>

namespace cport {

namespace {

// Entry i holds the text of code i + 1, so the order must follow ComErrorCode: code 24 reads entry
// 23. Too few texts would still compile and leave null pointers at the end.
constexpr std::array<const char*, 24> kMessages = {
    "Unable to open com port",
    "WriteFile function failed",
    "ReadFile function failed",
    "Invalid Async parameter",
    "PurgeComm function failed",
    "Unable to get async status",
    "SetCommState function failed",
    "SetCommTimeouts failed",
    "SetupComm function failed",
    "ClearCommError function failed",
    "GetCommModemStatus function failed",
    "EscapeCommFunction function failed",
    "TransmitCommChar function failed",
    "Cannot set property while connected",
    "EnumPorts function failed",
    "Failed to store settings",
    "Failed to load settings",
    "Link (un)registration failed",
    "Cannot change led state if ComPort is selected",
    "Cannot wait for event if event thread is created",
    "WaitForEvent method failed",
    "A component is linked to OnRxBuf event",
    "Registry error",
    "Device has been disconnected",
};

// "win error code" on every platform: the wording is part of each message,
// which users and scripts match; the number is the platform's own code.
std::string WithOsCode(int32_t code, int32_t winErrorCode) {
  return std::string(EComPort::MessageText(code)) +
         " (win error code: " + std::to_string(winErrorCode) + ")";
}

}  // namespace

const char* EComPort::MessageText(int32_t code) noexcept {
  if (code < 1 || code > static_cast<int32_t>(kMessages.size())) return "";
  return kMessages[static_cast<size_t>(code - 1)];
}

EComPort::EComPort(int32_t code)
    : std::runtime_error(MessageText(code)), winErrorCode_(-1), errorCode_(code) {}

EComPort::EComPort(int32_t code, int32_t winErrorCode)
    : std::runtime_error(WithOsCode(code, winErrorCode)),
      winErrorCode_(winErrorCode),
      errorCode_(code) {}

}  // namespace cport
