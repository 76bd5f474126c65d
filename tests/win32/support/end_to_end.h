// What the end-to-end tests of the Windows programs share: waiting for a
// condition (never for a time), a file's bytes, and writing into the port
// the program under test reads from the other end.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/win32/windows_api.h"

namespace win32test {

inline constexpr auto kHangGuard = std::chrono::seconds(120);

// Polls `done` every few milliseconds until it holds; false after the
// hang guard.
bool Await(const std::function<bool()>& done);

// A new folder `name`-PID in the temporary folder (a Windows path).
std::string MakeTempFolder(const std::string& name);

// The whole file; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// Writes all of `bytes` into `port` in blocks of 64 KiB; false with
// `error` (GetLastError) when a write fails or comes up short.
bool SendAll(HANDLE port, const std::string& bytes, DWORD& error);

}  // namespace win32test
