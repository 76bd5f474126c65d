/*
 * Converts between UTF-8, UTF-16 and the ANSI code page, with UTF-16 as the stage between the two
 * byte encodings. The plain conversions substitute what does not fit, while Utf8ToAnsiExactly
 * reports it.
 */
#include "platform/win32/win32_text.h"

#include "platform/win32/windows_api.h"

namespace platform_win32 {

namespace {

std::wstring ToWide(UINT codePage, const std::string& text) {
  if (text.empty()) return {};
  // With no output buffer the call only returns the length needed. The size is passed explicitly,
  // so a NUL inside the text is converted too and no terminator is counted.
  const int n =
      MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string FromWide(UINT codePage, const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

}  // namespace

bool Utf8ToAnsiExactly(const std::string& text, std::string& ansi) {
  ansi.clear();
  if (text.empty()) return true;
  // Only a validity check: this flag makes malformed UTF-8 return 0, where Utf8ToWide below would
  // put in replacement characters unnoticed.
  const int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                       static_cast<int>(text.size()), nullptr, 0);
  if (wide == 0) return false;
  // A UTF-8 code page holds everything (and takes neither flag below).
  if (GetACP() == CP_UTF8) {
    ansi = text;
    return true;
  }
  const std::wstring w = Utf8ToWide(text);
  BOOL usedDefault = FALSE;
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(),
                                    static_cast<int>(w.size()), nullptr, 0, nullptr, &usedDefault);
  // The measuring pass already tells whether a default character was needed, so nothing has been
  // stored in `ansi` yet and it is still empty on this return.
  if (n == 0 || usedDefault) return false;
  ansi.assign(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(), static_cast<int>(w.size()),
                      ansi.data(), n, nullptr, &usedDefault);
  if (usedDefault) ansi.clear();
  return !usedDefault;
}

std::wstring Utf8ToWide(const std::string& text) { return ToWide(CP_UTF8, text); }
std::string WideToUtf8(const std::wstring& text) { return FromWide(CP_UTF8, text); }
std::string Utf8ToAnsi(const std::string& text) { return FromWide(CP_ACP, ToWide(CP_UTF8, text)); }
std::string AnsiToUtf8(const std::string& text) { return FromWide(CP_UTF8, ToWide(CP_ACP, text)); }

}  // namespace platform_win32
