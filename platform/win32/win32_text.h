// Text at the Win32 boundary. Our strings are UTF-8; the wide (W) calls take
// UTF-16, and the ANSI (A) calls and the settings file on disk the system's
// ANSI code page. A character the target cannot hold becomes that code
// page's default character, as Windows itself converts.
#pragma once

#include <string>

namespace platform_win32 {

std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
std::string Utf8ToAnsi(const std::string& text);
std::string AnsiToUtf8(const std::string& text);

}  // namespace platform_win32
