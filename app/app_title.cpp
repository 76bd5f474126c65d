#include "app/app_title.h"

#include <cstddef>

#include "app/file_system.h"

namespace app {

namespace {

// Lower case for ASCII and for the capitals of Latin-1 as UTF-8 (U+00C0 to
// U+00DE without U+00D7), the letters a file name of a German system holds.
void LowerInPlace(std::string& s, std::size_t from) {
  for (std::size_t i = from; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 'A' && c <= 'Z') {
      s[i] = static_cast<char>(c + ('a' - 'A'));
    } else if (c == 0xC3 && i + 1 < s.size()) {
      const auto next = static_cast<unsigned char>(s[i + 1]);
      if (next >= 0x80 && next <= 0x9E && next != 0x97) s[i + 1] = static_cast<char>(next + 0x20);
      ++i;
    }
  }
}

// Length of the UTF-8 sequence that starts the text.
std::size_t FirstCharacterLength(const std::string& s) {
  if (s.empty()) return 0;
  std::size_t len = 1;
  while (len < s.size() && (static_cast<unsigned char>(s[len]) & 0xC0) == 0x80) ++len;
  return len;
}

}  // namespace

std::string ApplicationTitle(const std::string& executablePath) {
  std::string title = ExtractFileName(executablePath);
  const std::size_t dot = title.find('.');
  if (dot != std::string::npos) title.erase(dot);
  LowerInPlace(title, FirstCharacterLength(title));
  return title;
}

}  // namespace app
