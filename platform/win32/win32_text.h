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
// The text in the ANSI code page only when every character is there as it
// is: false when one would take a look-alike (best fit, "Ł" as "L") or the
// default character. Invalid UTF-8 does not fit either.
bool Utf8ToAnsiExactly(const std::string& text, std::string& ansi);

}  // namespace platform_win32
