/*
 * Turns setting values into the text that is stored, and back again. Each enumeration has one
 * table of forms, which FormOf indexes by ordinal and ValueOf searches, so both directions stay in
 * step. StrToChar relies on TryStrToInt for a code written after "#". TryStrToInt settles prefix
 * and sign itself and leaves digits and range to ParseMagnitude. Text that cannot be read yields a
 * fallback, zero or false.
 */
#include "cport/settings_store.h"

#include <array>
#include <limits>

namespace cport {

namespace {

// Here and in the tables below, a form's position is the ordinal of its enumerator; reordering one
// without the enumeration changes what stored text reads back as.
constexpr std::array<std::string_view, 17> kBaudRateForms = {
    "Custom", "110",   "300",   "600",   "1200",   "2400",   "4800",   "9600",   "14400",
    "19200",  "38400", "56000", "57600", "115200", "128000", "230400", "256000",
};
constexpr std::array<std::string_view, 3> kStopBitsForms = {"1", "1.5", "2"};
constexpr std::array<std::string_view, 4> kDataBitsForms = {"5", "6", "7", "8"};
constexpr std::array<std::string_view, 5> kParityForms = {"None", "Odd", "Even", "Mark", "Space"};
constexpr std::array<std::string_view, 4> kFlowControlForms = {"Hardware", "Software", "None",
                                                               "Custom"};
constexpr std::array<std::string_view, 3> kDTRForms = {"Disable", "Enable", "Handshake"};
constexpr std::array<std::string_view, 4> kRTSForms = {"Disable", "Enable", "Handshake", "Toggle"};

// Only a to z: the forms are plain ASCII, and other bytes of a code page
// must not be folded.
char Capital(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameCapitalised(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Capital(a[i]) != Capital(b[i])) return false;
  }
  return true;
}

template <typename E, std::size_t N>
std::string FormOf(const std::array<std::string_view, N>& forms, E value) {
  // A negative value converts to a huge ordinal, so the one upper bound covers it too.
  const auto ordinal = static_cast<std::size_t>(value);
  return ordinal < N ? std::string(forms[ordinal]) : std::string();
}

template <typename E, std::size_t N>
E ValueOf(const std::array<std::string_view, N>& forms, std::string_view text, E fallback) {
  for (std::size_t i = 0; i < N; ++i) {
    if (SameCapitalised(text, forms[i])) return static_cast<E>(i);
  }
  return fallback;
}

// Takes hexadecimal letters whatever the base; ParseMagnitude rejects a digit too large for it,
// such as "a" in base 10.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// All of `digits` (at least one) in `base`, up to `limit`.
bool ParseMagnitude(std::string_view digits, int base, uint64_t limit, uint64_t& magnitude) {
  if (digits.empty()) return false;
  uint64_t result = 0;
  for (char c : digits) {
    const int d = DigitValue(c);
    if (d < 0 || d >= base) return false;
    result = result * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    // Checked after each digit: the callers' limits fit in 32 bits and the base is at most 16, so
    // the next multiplication cannot overflow 64 bits.
    if (result > limit) return false;
  }
  magnitude = result;
  return true;
}

}  // namespace

std::string BaudRateToStr(TBaudRate value) { return FormOf(kBaudRateForms, value); }
TBaudRate StrToBaudRate(std::string_view text) { return ValueOf(kBaudRateForms, text, br9600); }
std::string StopBitsToStr(TStopBits value) { return FormOf(kStopBitsForms, value); }
TStopBits StrToStopBits(std::string_view text) {
  return ValueOf(kStopBitsForms, text, sbOneStopBit);
}
std::string DataBitsToStr(TDataBits value) { return FormOf(kDataBitsForms, value); }
TDataBits StrToDataBits(std::string_view text) { return ValueOf(kDataBitsForms, text, dbEight); }
std::string ParityToStr(TParityBits value) { return FormOf(kParityForms, value); }
TParityBits StrToParity(std::string_view text) { return ValueOf(kParityForms, text, prNone); }
std::string FlowControlToStr(TFlowControl value) { return FormOf(kFlowControlForms, value); }
TFlowControl StrToFlowControl(std::string_view text) {
  return ValueOf(kFlowControlForms, text, fcCustom);
}
std::string DTRFlowControlToStr(TDTRFlowControl value) { return FormOf(kDTRForms, value); }
TDTRFlowControl StrToDTRFlowControl(std::string_view text) {
  return ValueOf(kDTRForms, text, dtrDisable);
}
std::string RTSFlowControlToStr(TRTSFlowControl value) { return FormOf(kRTSForms, value); }
TRTSFlowControl StrToRTSFlowControl(std::string_view text) {
  return ValueOf(kRTSForms, text, rtsDisable);
}

std::string YesNoToStr(bool value) { return value ? "Yes" : "No"; }
bool StrToYesNo(std::string_view text) { return SameCapitalised(text, "YES"); }

std::string CharToStr(char value) {
  // A plain char may be signed; without this step byte 0xE9 could come out as a negative number
  // instead of "#233".
  const auto code = static_cast<unsigned char>(value);
  // A blank, code 32, falls outside and becomes "#32". The character "#" itself is written alone,
  // which StrToChar reads back as itself.
  if (code >= 33 && code <= 127) return std::string(1, value);
  std::string text(1, '#');
  text += std::to_string(code);
  return text;
}

char StrToChar(std::string_view text) {
  if (text.empty()) return 0;
  if (text.front() != '#' || text.size() == 1) return text.front();
  int32_t code = 0;
  if (!TryStrToInt(text.substr(1), code)) return 0;
  // The integer may lie outside a byte: "#300" gives 300 & 0xFF = 44, and "#-1" gives the byte
  // 255.
  return static_cast<char>(static_cast<unsigned char>(static_cast<uint32_t>(code) & 0xFFu));
}

bool TryStrToInt(std::string_view text, int32_t& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);

  std::size_t hexPrefix = 0;
  // Tested before the sign, so hexadecimal text takes none: "-$10" fails at the "$", "$-1" at the
  // "-".
  if (!text.empty() && (text.front() == '$' || text.front() == 'x' || text.front() == 'X')) {
    hexPrefix = 1;
  } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    hexPrefix = 2;
  }
  uint64_t magnitude = 0;
  if (hexPrefix != 0) {
    if (!ParseMagnitude(text.substr(hexPrefix), 16, std::numeric_limits<uint32_t>::max(),
                        magnitude))
      return false;
    // "$FFFFFFFF" becomes -1.
    value = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
    return true;
  }

  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not.
  const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  if (!ParseMagnitude(text, 10, limit, magnitude)) return false;
  // Negated in 64 bits, because 2147483648 does not fit int32_t until its sign is applied.
  value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                   : static_cast<int32_t>(magnitude);
  return true;
}

}  // namespace cport
