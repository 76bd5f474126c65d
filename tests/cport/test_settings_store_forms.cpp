// The text forms of stored settings: enumerations, yes/no, characters and
// the text-to-integer conversion behind the character form.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cport/settings_store.h"

namespace cport {
namespace {

// Every form of a type, in ordinal order, with the type's two conversions.
struct EnumForms {
  const char* type;
  // The position in this list is the ordinal, so a form inserted or moved here must match the
  // enumeration's own order.
  std::vector<std::string> forms;
  // Both conversions go through int, which lets one loop test enumerations of different types.
  std::function<std::string(int)> write;
  std::function<int(const std::string&)> read;
  // The ordinal that unknown text must give. It need not be the first one: for TBaudRate it is 7,
  // the place of "9600".
  int fallback;
};

// The callers name E explicitly. The lambdas keep copies of the two function pointers, so the
// returned struct does not depend on this call's parameters.
template <typename E>
EnumForms Forms(const char* type, std::vector<std::string> forms, std::string (*write)(E),
                E (*read)(std::string_view), E fallback) {
  return {type, std::move(forms), [write](int v) { return write(static_cast<E>(v)); },
          [read](const std::string& t) { return static_cast<int>(read(t)); },
          static_cast<int>(fallback)};
}

// A new enumeration with a text form needs just one more entry here to be covered by both loops
// below.
std::vector<EnumForms> AllEnums() {
  return {
      Forms<TBaudRate>("TBaudRate",
                       {"Custom", "110", "300", "600", "1200", "2400", "4800", "9600", "14400",
                        "19200", "38400", "56000", "57600", "115200", "128000", "230400", "256000"},
                       BaudRateToStr, StrToBaudRate, br9600),
      Forms<TStopBits>("TStopBits", {"1", "1.5", "2"}, StopBitsToStr, StrToStopBits, sbOneStopBit),
      Forms<TDataBits>("TDataBits", {"5", "6", "7", "8"}, DataBitsToStr, StrToDataBits, dbEight),
      Forms<TParityBits>("TParityBits", {"None", "Odd", "Even", "Mark", "Space"}, ParityToStr,
                         StrToParity, prNone),
      Forms<TFlowControl>("TFlowControl", {"Hardware", "Software", "None", "Custom"},
                          FlowControlToStr, StrToFlowControl, fcCustom),
      Forms<TDTRFlowControl>("TDTRFlowControl", {"Disable", "Enable", "Handshake"},
                             DTRFlowControlToStr, StrToDTRFlowControl, dtrDisable),
      Forms<TRTSFlowControl>("TRTSFlowControl", {"Disable", "Enable", "Handshake", "Toggle"},
                             RTSFlowControlToStr, StrToRTSFlowControl, rtsDisable),
  };
}

std::string Lower(std::string s) {
  // Only ASCII letters change, whatever the locale, so a byte such as 0xC4 passes through as it
  // is.
  for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return s;
}
std::string Upper(std::string s) {
  for (char& c : s) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return s;
}

TEST(EnumerationForms, EveryValueWritesItsFormAndReadsBackInAnyLetterCase) {
  for (const EnumForms& e : AllEnums()) {
    SCOPED_TRACE(e.type);
    for (int ordinal = 0; ordinal < static_cast<int>(e.forms.size()); ++ordinal) {
      const std::string& form = e.forms[ordinal];
      // Writing must give the exact spelling of the table; it is in reading that letter case does
      // not matter.
      EXPECT_EQ(e.write(ordinal), form);
      EXPECT_EQ(e.read(form), ordinal) << form;
      EXPECT_EQ(e.read(Lower(form)), ordinal) << form;
      EXPECT_EQ(e.read(Upper(form)), ordinal) << form;
    }
  }
}

TEST(EnumerationForms, UnknownTextGivesTheFallback) {
  // Near misses: blanks are not trimmed, numbers are not parsed, prefixes do not match.
  const std::vector<std::string> unknown = {"",         " ",        "Nonsense", "None ", " 8",
                                            "08",       "1.50",     "9601",     "Custo", "Customs",
                                            "Disabled", "brCustom", "\xC4"};
  for (const EnumForms& e : AllEnums()) {
    SCOPED_TRACE(e.type);
    for (const std::string& text : unknown) {
      // A text that happens to be a form of this type is not a miss.
      bool isForm = false;
      // Compared in upper case because reading ignores case. Were "custom" added to the list, it
      // would be skipped for the baud rate and flow control but still tested for the other types.
      for (const std::string& f : e.forms) isForm = isForm || Upper(f) == Upper(text);
      if (!isForm) {
        EXPECT_EQ(e.read(text), e.fallback) << "'" << text << "'";
      }
    }
  }
}

TEST(EnumerationForms, AValueOutsideItsTypeHasNoForm) {
  // The 17 rates take the ordinals 0 to 16, so 17 is the first without a form. The result is an
  // empty text, not an error.
  EXPECT_EQ(BaudRateToStr(static_cast<TBaudRate>(17)), "");
  EXPECT_EQ(RTSFlowControlToStr(static_cast<TRTSFlowControl>(200)), "");
}

TEST(YesNoForm, WritesYesOrNo) {
  EXPECT_EQ(YesNoToStr(true), "Yes");
  EXPECT_EQ(YesNoToStr(false), "No");
}

// There is no separate "No" form on reading: whatever is not "yes" in full gives false, including
// "1", "true" and a "yes" with a blank on either side.
TEST(YesNoForm, OnlyYesInAnyCaseReadsTrue) {
  const struct {
    const char* text;
    bool value;
  } cases[] = {
      {"yes", true}, {"Yes", true},   {"YES", true},   {"yEs", true},
      {"1", false},  {"true", false}, {"Y", false},    {"", false},
      {"No", false}, {"yes ", false}, {" yes", false}, {"yess", false},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToYesNo(c.text), c.value) << "'" << c.text << "'";
}

// Codes 33 to 127 stand for themselves. A space is written as "#32", so a stored value is never a
// lone blank, and "#" needs no escape because a single "#" reads back as 35.
TEST(CharacterForm, PrintableCodesAsThemselvesOthersAsHashAndDecimal) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {13, "#13"}, {65, "A"},     {200, "#200"}, {32, "#32"},   {0, "#0"},   {33, "!"},
      {35, "#"},   {127, "\x7f"}, {128, "#128"}, {255, "#255"}, {17, "#17"},
  };
  for (const auto& c : cases) {
    // Where char is signed, 200 becomes -56 in this cast, yet the text has to be "#200" and not
    // "#-56".
    EXPECT_EQ(CharToStr(static_cast<char>(c.code)), c.text) << c.code;
  }
}

// Without a leading "#" the first byte counts and the rest is ignored. After "#" the whole
// remainder must convert, or the result is 0. A converted number keeps its low eight bits: 300 -
// 256 = 44, and -1 gives 255.
TEST(CharacterForm, Reading) {
  const struct {
    const char* text;
    int code;
  } cases[] = {
      {"", 0},       {"#", 35},    {"AB", 65},      {"A", 65},     {"#$41", 65},
      {"#300", 44},  {"#x", 0},    {"#13", 13},     {"#0", 0},     {"#255", 255},
      {"#256", 0},   {"#-1", 255}, {"# 65", 65},    {"#0x41", 65}, {"#X41", 65},
      {"#13a", 0},   {"#13 ", 0},  {"#abc", 0},     {"##", 0},     {"#99999999999", 0},
      {"x#13", 120}, {" #13", 32}, {"\xC4#", 0xC4},
  };
  for (const auto& c : cases) {
    // The cast keeps codes above 127 positive; otherwise 0xC4 could compare as -60 instead of 196.
    EXPECT_EQ(static_cast<unsigned char>(StrToChar(c.text)), c.code) << "'" << c.text << "'";
  }
}

TEST(CharacterForm, EveryCodeRoundTrips) {
  // The counter is an int because a char could not reach 256, and the loop would not end.
  for (int code = 0; code < 256; ++code) {
    const char c = static_cast<char>(code);
    EXPECT_EQ(StrToChar(CharToStr(c)), c) << code;
  }
}

// Decimal text must fit the signed range. Hexadecimal text may fill all 32 bits and is taken as a
// bit pattern, so "$FFFFFFFF" is -1. Leading zeros do not count towards the width, and leading
// blanks are skipped.
TEST(TextToInteger, Accepts) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {"   42", 42},
      {"+7", 7},
      {"-7", -7},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"$FF", 255},
      {"$ff", 255},
      {"x10", 16},
      {"X10", 16},
      {"0x10", 16},
      {"0XfF", 255},
      {" $41", 65},
      {"$7FFFFFFF", INT32_MAX},
      {"$FFFFFFFF", -1},
      {"$80000000", INT32_MIN},
      {"$00000000000000FF", 255},
  };
  for (const auto& c : cases) {
    // None of the cases expects 12345, so a conversion that reports success without storing a
    // result is caught.
    int32_t value = 12345;
    EXPECT_TRUE(TryStrToInt(c.text, value)) << "'" << c.text << "'";
    EXPECT_EQ(value, c.value) << "'" << c.text << "'";
  }
}

// The refusals mark the limits: one past either end of the decimal range, a 33-bit hexadecimal
// number, a sign combined with a hexadecimal prefix, a tab instead of a blank, anything after the
// digits, and a digit outside ASCII.
TEST(TextToInteger, RefusesAndLeavesTheValue) {
  const char* cases[] = {
      "",           " ",          "+",           "-",
      "$",          "x",          "0x",          "12a",
      "1 ",         "1.0",        "\t1",         "- 1",
      "+-1",        "2147483648", "-2147483649", "99999999999999999999",
      "$100000000", "$G",         "-$1",         "+0x1",
      "0x-1",       "1e3",        "١",
  };
  for (const char* text : cases) {
    int32_t value = 12345;
    EXPECT_FALSE(TryStrToInt(text, value)) << "'" << text << "'";
    // A refused text must leave the caller's variable alone, so a value set beforehand can serve
    // as a default.
    EXPECT_EQ(value, 12345) << "'" << text << "'";
  }
}

}  // namespace
}  // namespace cport
