#include "app/utf8_text.h"

namespace app {

namespace {

bool InRange(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

}  // namespace

std::size_t Utf8CharacterLength(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  const auto lead = static_cast<unsigned char>(text[at]);
  // The well-formed sequences: the lead byte fixes the length and the range
  // of the second byte (which keeps out overlong forms, surrogates and
  // everything beyond U+10FFFF); any further byte is 80 to BF.
  std::size_t length = 1;
  unsigned char secondLow = 0x80;
  unsigned char secondHigh = 0xBF;
  if (InRange(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (InRange(lead, 0xE0, 0xEF)) {
    length = 3;
    if (lead == 0xE0) secondLow = 0xA0;
    if (lead == 0xED) secondHigh = 0x9F;
  } else if (InRange(lead, 0xF0, 0xF4)) {
    length = 4;
    if (lead == 0xF0) secondLow = 0x90;
    if (lead == 0xF4) secondHigh = 0x8F;
  } else {
    return 1;  // ASCII, or a byte that starts no sequence
  }
  if (text.size() - at < length) return 1;
  if (!InRange(static_cast<unsigned char>(text[at + 1]), secondLow, secondHigh)) return 1;
  for (std::size_t k = 2; k < length; ++k) {
    if (!InRange(static_cast<unsigned char>(text[at + k]), 0x80, 0xBF)) return 1;
  }
  return length;
}

std::size_t Utf8CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); i += Utf8CharacterLength(text, i)) ++count;
  return count;
}

std::string_view Utf8Prefix(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t n = 0; n < count && end < text.size(); ++n)
    end += Utf8CharacterLength(text, end);
  return text.substr(0, end);
}

}  // namespace app
