// The one rule for what counts as a character of UTF-8 text, and the three
// places that count by it: the capture file's path limit, the cut of a
// settings value and the title's first letter.
#include "app/utf8_text.h"

#include <string>

#include <gtest/gtest.h>

#include "app/app_title.h"

namespace {

struct Utf8Case {
  const char* name;
  std::string text;
  std::size_t characters;
};

const Utf8Case kCases[] = {
    {"empty", "", 0},
    {"ASCII", "abc", 3},
    {"two bytes, lowest", "\xC2\x80", 1},
    {"two bytes, highest", "\xDF\xBF", 1},
    {"umlaut", "\xC3\xA4", 1},
    {"three bytes, lowest", "\xE0\xA0\x80", 1},
    {"euro sign", "\xE2\x82\xAC", 1},
    {"last before the surrogates", "\xED\x9F\xBF", 1},
    {"U+FFFF", "\xEF\xBF\xBF", 1},
    {"four bytes, lowest", "\xF0\x90\x80\x80", 1},
    {"emoji among letters", "a\xF0\x9F\x98\x80z", 3},
    {"U+10FFFF", "\xF4\x8F\xBF\xBF", 1},
    // Not well-formed: every byte counts one.
    {"stray continuation bytes", "\x80\x80\x80", 3},
    {"continuation bytes after a letter", "a\x80\xBF", 3},
    {"a lead byte at the end", "\xC3", 1},
    {"a lead byte before a letter",
     "\xC3"
     "a",
     2},
    {"a cut three-byte sequence", "\xE2\x82", 2},
    {"a cut four-byte sequence before a letter",
     "\xF0\x9F\x98"
     "a",
     4},
    {"overlong two bytes", "\xC0\x80", 2},
    {"overlong three bytes", "\xE0\x80\x80", 3},
    {"overlong four bytes", "\xF0\x80\x80\x80", 4},
    {"encoded surrogate", "\xED\xA0\x80", 3},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", 4},
    {"lead byte F5", "\xF5\x80\x80\x80", 4},
    {"FF", "\xFF", 1},
    {"Windows-1252 text",
     "Gr\xFC\xDF"
     "e",
     5},
    {"a well-formed character after a broken one", "\xE2\x82\xC3\xA4", 3},
};

TEST(Utf8Text, CharactersOfValidAndInvalidSequences) {
  for (const Utf8Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(app::Utf8CharacterCount(c.text), c.characters);
    // Stepping by character lengths lands on the end exactly.
    std::size_t at = 0;
    for (std::size_t n = 0; n < c.characters; ++n) {
      const std::size_t length = app::Utf8CharacterLength(c.text, at);
      ASSERT_GE(length, 1u);
      ASSERT_LE(length, 4u);
      at += length;
    }
    EXPECT_EQ(at, c.text.size());
    EXPECT_EQ(app::Utf8CharacterLength(c.text, at), 0u);
    // A prefix of all characters is the whole text; one of fewer is
    // shorter, and never ends inside a well-formed character.
    EXPECT_EQ(app::Utf8Prefix(c.text, c.characters), c.text);
    EXPECT_EQ(app::Utf8Prefix(c.text, c.characters + 1), c.text);
    if (c.characters > 0) {
      const std::string_view shorter = app::Utf8Prefix(c.text, c.characters - 1);
      EXPECT_LT(shorter.size(), c.text.size());
      EXPECT_EQ(app::Utf8CharacterCount(shorter), c.characters - 1);
    }
  }
}

TEST(Utf8Text, APrefixNeverSplitsACharacter) {
  const std::string text = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\x80";
  EXPECT_EQ(app::Utf8Prefix(text, 0), "");
  EXPECT_EQ(app::Utf8Prefix(text, 1), "a");
  EXPECT_EQ(app::Utf8Prefix(text, 2), "a\xC3\xA4");
  EXPECT_EQ(app::Utf8Prefix(text, 3), "a\xC3\xA4\xE2\x82\xAC");
  EXPECT_EQ(app::Utf8Prefix(text, 4), "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(app::Utf8Prefix(text, 5), text);
}

// The title changes the case of its first character only: stray bytes in
// front are characters of their own, so the letter behind them is not first.
TEST(Utf8Text, TheTitlesFirstCharacterFollowsTheRule) {
  EXPECT_EQ(app::ApplicationTitle("\x80tessrin", "/"), "\x80tessrin");
  EXPECT_EQ(app::ApplicationTitle("\xC3\xA4"
                                  "BC",
                                  "/"),
            "\xC3\x84"
            "bc");
  EXPECT_EQ(app::ApplicationTitle("\xC3"
                                  "ab",
                                  "/"),
            "\xC3"
            "ab")
      << "a lead byte alone is one character";
}

}  // namespace
