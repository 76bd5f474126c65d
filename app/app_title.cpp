#include "app/app_title.h"

#include <cstddef>

#include "app/utf8_text.h"
#include "fileio/file_system.h"

namespace app {

namespace {

// Letter case for ASCII and for the letters of Latin-1 as UTF-8 (U+00C0 to
// U+00DE and U+00E0 to U+00FE, without the signs U+00D7 and U+00F7), the
// letters a file name on a German system holds. Returns the characters'
// length in bytes.
std::size_t ChangeCase(std::string& s, std::size_t i, bool upper) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (upper && c >= 'a' && c <= 'z') s[i] = static_cast<char>(c - ('a' - 'A'));
  if (!upper && c >= 'A' && c <= 'Z') s[i] = static_cast<char>(c + ('a' - 'A'));
  if (c == 0xC3 && i + 1 < s.size()) {
    const auto next = static_cast<unsigned char>(s[i + 1]);
    if (upper && next >= 0xA0 && next <= 0xBE && next != 0xB7)
      s[i + 1] = static_cast<char>(next - 0x20);
    if (!upper && next >= 0x80 && next <= 0x9E && next != 0x97)
      s[i + 1] = static_cast<char>(next + 0x20);
  }
  return Utf8CharacterLength(s, i);
}

}  // namespace

std::string ApplicationTitle(const std::string& executablePath, std::string_view pathDelimiters) {
  std::string title = fileio::ExtractFileName(executablePath, pathDelimiters);
  const std::size_t dot = title.find('.');
  if (dot != std::string::npos) title.erase(dot);
  // The first character in capitals, so that a program installed as
  // "tessrin" is titled "Tessrin", as it is on systems that keep the
  // capital in the file name.
  for (std::size_t i = 0; i < title.size();) i += ChangeCase(title, i, i == 0);
  return title;
}

}  // namespace app
