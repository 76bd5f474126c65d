#include "view/hex_form.h"

namespace view {

namespace {
constexpr char kHex[] = "0123456789abcdef";
}

void AppendHexRow(const uint8_t* data, std::size_t size, uint64_t offset, std::string& out) {
  if (size > kHexRowBytes) size = kHexRowBytes;
  // 16 offset digits, ": ", 39 for the pairs, two spaces, 16 printable, a line end.
  char row[16 + 2 + 39 + 2 + 16 + 1];
  int digits = 8;
  while (digits < 16 && (offset >> (4 * digits)) != 0) ++digits;
  char* p = row;
  for (int d = digits - 1; d >= 0; --d) *p++ = kHex[(offset >> (4 * d)) & 15];
  *p++ = ':';
  *p++ = ' ';
  for (std::size_t i = 0; i < kHexRowBytes; ++i) {
    if (i < size) {
      *p++ = kHex[data[i] >> 4];
      *p++ = kHex[data[i] & 15];
    } else {
      *p++ = ' ';
      *p++ = ' ';
    }
    if ((i & 1) == 1 && i + 1 < kHexRowBytes) *p++ = ' ';
  }
  *p++ = ' ';
  *p++ = ' ';
  for (std::size_t i = 0; i < size; ++i) {
    const uint8_t b = data[i];
    *p++ = b >= 0x20 && b < 0x7f ? static_cast<char>(b) : '.';
  }
  *p++ = '\n';
  out.append(row, static_cast<std::size_t>(p - row));
}

}  // namespace view
