/*
 * Parses sizes and durations by eating a string_view from the front: TakeNumber removes the
 * digits, then the parser removes the unit. Whatever is left over or does not fit gives nothing,
 * so signs, spaces and decimal points are refused.
 */
#include "recorder/quantities.h"

#include <cctype>
#include <limits>

namespace recorder {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the digits at the front of `text`; false when there are none or the
// number does not fit.
bool TakeNumber(std::string_view& text, uint64_t& value) {
  value = 0;
  std::size_t used = 0;
  while (used < text.size() && IsDigit(text[used])) {
    const uint64_t digit = static_cast<uint64_t>(text[used] - '0');
    // Checked before multiplying, so value never wraps. At 1844674407370955161 a further 5 still
    // fits, as it gives exactly the maximum, but a 6 is refused.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
    value = value * 10 + digit;
    ++used;
  }
  text.remove_prefix(used);
  return used > 0;
}

bool Multiply(uint64_t& value, uint64_t factor) {
  if (factor != 0 && value > std::numeric_limits<uint64_t>::max() / factor) return false;
  value *= factor;
  return true;
}

// The cast matters: std::tolower is undefined for negative values other than EOF, which a plain
// char can hold.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

std::optional<uint64_t> ParseSize(std::string_view text) {
  uint64_t value = 0;
  if (!TakeNumber(text, value)) return std::nullopt;
  uint64_t factor = 1;
  if (!text.empty()) {
    switch (Lower(text.front())) {
      case 'k':
        factor = uint64_t{1} << 10;
        break;
      case 'm':
        factor = uint64_t{1} << 20;
        break;
      case 'g':
        factor = uint64_t{1} << 30;
        break;
      case 't':
        factor = uint64_t{1} << 40;
        break;
      case 'b':
        factor = 1;
        break;
      default:
        return std::nullopt;
    }
    // A plain "b" takes no suffix: "10B" is ten bytes, "10BB" is refused.
    const bool bare = Lower(text.front()) == 'b';
    text.remove_prefix(1);
    if (!bare) {
      // After the unit letter "iB" or "B" may follow. "10Mi" leaves its "i" behind and fails the
      // check for leftovers.
      if (text.size() >= 2 && Lower(text[0]) == 'i' && Lower(text[1]) == 'b') {
        text.remove_prefix(2);
      } else if (!text.empty() && Lower(text[0]) == 'b') {
        text.remove_prefix(1);
      }
    }
    if (!text.empty()) return std::nullopt;
  }
  if (!Multiply(value, factor)) return std::nullopt;
  return value;
}

std::optional<std::chrono::milliseconds> ParseDuration(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint64_t total = 0;
  bool first = true;
  while (!text.empty()) {
    uint64_t value = 0;
    if (!TakeNumber(text, value)) return std::nullopt;
    uint64_t factor = 0;
    if (text.empty()) {
      if (!first) return std::nullopt;  // "1h30": thirty what?
      factor = 1000;
    } else if (text.rfind("ms", 0) == 0) {
      // Matched before the single letters, or "500ms" would be read as 500 minutes with a stray
      // "s".
      factor = 1;
      text.remove_prefix(2);
    } else {
      switch (text.front()) {
        case 's':
          factor = 1000;
          break;
        case 'm':
          factor = 60'000;
          break;
        case 'h':
          factor = 3'600'000;
          break;
        case 'd':
          factor = 86'400'000;
          break;
        default:
          return std::nullopt;
      }
      text.remove_prefix(1);
    }
    // The total is held within int64_t, so the subtraction cannot wrap and the final cast keeps
    // the value. "1h30m" adds 3600000 and 1800000 to 5400000 ms; groups may come in any order or
    // repeat.
    if (!Multiply(value, factor) ||
        value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - total) {
      return std::nullopt;
    }
    total += value;
    first = false;
  }
  return std::chrono::milliseconds(static_cast<int64_t>(total));
}

}  // namespace recorder
