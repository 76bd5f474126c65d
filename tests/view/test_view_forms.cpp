// The text and hex forms: what they show for the bytes that need care, and
// that both parse back to the capture, however the bytes are cut into calls.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/byte_stream.h"
#include "view/form_parser.h"
#include "view/hex_form.h"
#include "view/mirror.h"
#include "view/text_form.h"

namespace {

using view::TextForm;

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The text form of `bytes`, fed in pieces of `piece` bytes.
std::string Text(const std::string& bytes, std::size_t piece = SIZE_MAX) {
  // Line may take fewer bytes than it is offered, so the inner loop offers the rest again until
  // the piece is used up. One TextForm lives through all pieces, as a character may be split
  // between them. Break then ends the last line, which is how "next" without a line end becomes
  // "next\n".
  TextForm form;
  std::string out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t n = std::min(piece, bytes.size() - at);
    std::size_t taken = 0;
    while (taken < n) taken += form.Line(Bytes(bytes) + at + taken, n - taken, out);
    at += n;
  }
  form.Break(out);
  return out;
}

std::string Hex(const std::string& bytes, uint64_t base = 0) {
  std::string out;
  // Rows start every 16 bytes of the input, and the last may be shorter; `base` only shifts the
  // printed offset.
  for (std::size_t at = 0; at < bytes.size(); at += 16) {
    view::AppendHexRow(Bytes(bytes) + at, std::min<std::size_t>(16, bytes.size() - at), base + at,
                       out);
  }
  return out;
}

std::string ParseText(const std::string& text, bool timed = false) {
  std::istringstream in(text);
  std::string line, bytes, error;
  while (std::getline(in, line)) {
    EXPECT_TRUE(view::ParseTextLine(line, timed, bytes, error)) << error << " in: " << line;
  }
  return bytes;
}

// Each row must carry the offset where the previous one stopped: 40 bytes from base 0 have to read
// 0, 16 and 32. A lost or repeated row fails here even if the bytes look plausible.
std::string ParseHex(const std::string& text, uint64_t base = 0) {
  std::istringstream in(text);
  std::string line, bytes, error;
  uint64_t expected = base;
  while (std::getline(in, line)) {
    uint64_t offset = 0;
    const std::size_t before = bytes.size();
    EXPECT_TRUE(view::ParseHexLine(line, false, bytes, offset, error)) << error << " in: " << line;
    EXPECT_EQ(offset, expected);
    expected += bytes.size() - before;
  }
  return bytes;
}

TEST(TextForm, ShowsEachKindOfByteVisiblyAndKeepsLineEnds) {
  // The case with a NUL gives its length of 17, since a plain literal would end at that byte.
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"plain text\n", "plain text\\n\n"},
      {"crlf\r\nnext", "crlf\\r\\n\nnext\n"},
      {std::string("nul\0tab\tesc\x1b del\x7f", 17), "nul\\x00tab\\tesc\\x1b del\\x7f\n"},
      {"back\\slash", "back\\\\slash\n"},
      {"\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80", "\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80\n"},  // ä € 😀
      {"\xff\xfe\xc0\xaf", "\\xff\\xfe\\xc0\\xaf\n"},  // never valid; overlong
      {"\xed\xa0\x80", "\\xed\\xa0\\x80\n"},           // a surrogate
      {"cut \xe2\x82", "cut \\xe2\\x82\n"},            // a character cut at the end
      {"\xe2\x82x", "\\xe2\\x82x\n"},                  // cut inside
      {"\xc2\x85\xe2\x80\x8b\xe2\x80\xae",
       "\\xc2\\x85\\xe2\\x80\\x8b\\xe2\\x80\\xae\n"},  // NEL, ZWSP, RLO
      {"=x\n=y=\n", "\\x3dx\\n\n\\x3dy=\\n\n"},        // never a marked line
      {"== not an event\n", "\\x3d= not an event\\n\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(c.bytes), c.text);
    // Pieces of 1 to 3 bytes cut the longer characters at different places: in pieces of 2, a lone
    // three-byte character is split after its second byte, yet the text must equal that of the
    // uncut input.
    for (const std::size_t piece : {1, 2, 3})
      EXPECT_EQ(Text(c.bytes, piece), c.text) << "in pieces of " << piece;
    EXPECT_EQ(ParseText(c.text), c.bytes);
  }
}

TEST(HexForm, RowsAsTheDumpToolsLayThemOutWithOffsetsBeyondFourGibibytes) {
  EXPECT_EQ(Hex("hello\r\nw\xc3\xb6rld \x01\xff\\ =x\n=start\ntail"),
            "00000000: 6865 6c6c 6f0d 0a77 c3b6 726c 6420 01ff  hello..w..rld ..\n"
            "00000010: 5c20 3d78 0a3d 7374 6172 740a 7461 696c  \\ =x.=start.tail\n");
  // The offset grows to nine digits when eight are too few, and a short row is padded so that its
  // characters keep their column.
  EXPECT_EQ(Hex("abc", 0x123456789ull),
            "123456789: 6162 63                                  abc\n");
  // The 40 bytes start 16 below 8 GiB, so the rows read 1fffffff0, 200000000 and 200000010.
  EXPECT_EQ(ParseHex(Hex(std::string(40, '\x7f'), 0x1fffffff0ull), 0x1fffffff0ull),
            std::string(40, '\x7f'));
}

TEST(FormParser, ReadsTimedLinesSkipsMarkedOnesAndRefusesWhatIsNotTheForm) {
  // `bytes` is carried through the calls: the parsers append to it, and marked lines must add
  // nothing. Two spaces end the time, so of the four in the first line two belong to the capture.
  std::string bytes, error;
  EXPECT_TRUE(
      view::ParseTextLine("2026-12-22 12:02:03.123456    two spaces\\n", true, bytes, error));
  EXPECT_TRUE(view::ParseTextLine("2026-12-22T11:02:05.000000Z  == unplugged at byte 17", true,
                                  bytes, error));
  EXPECT_TRUE(view::ParseTextLine("== capture truncated: starting over", false, bytes, error));
  EXPECT_EQ(bytes, "  two spaces\n");
  uint64_t offset = 0;
  EXPECT_TRUE(view::ParseHexLine("+00:00:01.000000  00000011: 203d 78                 =x", true,
                                 bytes, offset, error));
  EXPECT_EQ(offset, 0x11u);
  EXPECT_EQ(bytes, "  two spaces\n =x");
  // In turn: a backslash with nothing after it, an unknown escape, one hex digit instead of two,
  // and digits that are not hex.
  for (const char* bad : {"trailing \\", "\\q", "\\x4", "\\xzz"}) {
    EXPECT_FALSE(view::ParseTextLine(bad, false, bytes, error)) << bad;
  }
  EXPECT_FALSE(view::ParseTextLine("no time here", true, bytes, error));
  EXPECT_FALSE(view::ParseHexLine("zz: 0102", false, bytes, offset, error));
  EXPECT_FALSE(view::ParseHexLine("00000000: 010", false, bytes, offset, error));
}

// Random captures rich in control bytes, line ends, lone continuation bytes
// and cut characters, cut into calls at random places.
TEST(FormRoundTrip, RandomCapturesParseBackFromBothForms) {
  // The length 12 is needed because the first character is a NUL.
  const std::string alphabet = std::string("\x00\x01\x1b\x7f\r\n\t\\=ab ", 12) +
                               "\x80\xbf\xc0\xc2\xe0\xe2\xed\xef\xf0\xf4\xf5\xff\xa4\x82\x9f";
  for (uint64_t seed = 1; seed <= 200; ++seed) {
    // The remainder is taken before the 1 is added, so sizes stay within 1 to 3000: seed 1 gives
    // 38, seed 81 gives 2998, seed 82 gives 35.
    const std::string noise = test_support::RandomBytes(1 + seed * 37 % 3000, seed);
    std::string capture;
    for (std::size_t i = 0; i < noise.size(); ++i) {
      const auto r = static_cast<uint8_t>(noise[i]);
      // Values below 128 pick from the alphabet; the upper half stays as drawn.
      capture.push_back(r < 128 ? alphabet[r % alphabet.size()] : noise[i]);
    }
    const std::size_t piece = 1 + seed % 17;
    const std::string text = Text(capture, piece);
    ASSERT_EQ(ParseText(text), capture) << "seed " << seed;
    ASSERT_EQ(text, Text(capture)) << "the form depends on how the bytes were cut, seed " << seed;
    // The shifted seed puts the rows at bases from 4 GiB up to 800 GiB.
    ASSERT_EQ(ParseHex(Hex(capture, seed << 32), seed << 32), capture) << "seed " << seed;
  }
}

}  // namespace

namespace {

// The mirror's writer holds on until it is let go, as a terminal that does
// not keep up; every Offer returns all the same, and what the mirror shows
// is the stream offered with exactly the marked counts left out, in place.
TEST(Mirror, NeverHoldsUpItsCallerAndMarksWhatItLeftOutInPlace) {
  for (const view::MirrorForm form : {view::MirrorForm::Text, view::MirrorForm::Hex}) {
    // What the writer uses is declared outside the inner block, so it outlives the mirror.
    std::mutex mutex;
    std::condition_variable released;
    bool letGo = false;
    std::string shown;
    const std::string offered = test_support::RandomBytes(2'000'000, 21);
    uint64_t leftOut = 0;
    {
      view::Mirror mirror(
          form,
          [&](std::string_view text) {
            std::unique_lock lock(mutex);
            // The writer waits for a flag set only after the last Offer. Were it called within
            // Offer, the test would hang here.
            released.wait(lock, [&] { return letGo; });
            shown.append(text);
            return true;
          },
          64 * 1024);
      for (std::size_t at = 0; at < offered.size(); at += 1000) {
        mirror.Offer(reinterpret_cast<const uint8_t*>(offered.data()) + at,
                     std::min<std::size_t>(1000, offered.size() - at));
      }
      // Read while the writer is still held; no Offer follows, so the count is final.
      leftOut = mirror.LeftOut();
      {
        // Setting the flag under the mutex keeps the writer from missing the wake-up between its
        // check and its wait.
        std::lock_guard lock(mutex);
        letGo = true;
      }
      released.notify_all();
    }
    EXPECT_GT(leftOut, 0u);
    EXPECT_LT(leftOut, offered.size());
    // `shown` is read without the mutex, which relies on the mirror's destructor having finished
    // with the writer.
    std::istringstream in(shown);
    std::string line, bytes, error;
    std::size_t at = 0;
    uint64_t marked = 0;
    while (std::getline(in, line)) {
      if (view::IsMarkedLine(line, false)) {
        // The number starts after the three characters "== ", and skipping that many bytes of the
        // stream puts the next line in its place.
        const uint64_t n = std::stoull(line.substr(3));
        EXPECT_EQ(line, "== " + std::to_string(n) + " bytes left out of the mirror");
        at += n;
        marked += n;
        continue;
      }
      bytes.clear();
      // The text form carries no offsets, so this start value makes the check below hold for it; a
      // hex row overwrites it with its own.
      uint64_t offset = at;
      const bool ok = form == view::MirrorForm::Text
                          ? view::ParseTextLine(line, false, bytes, error)
                          : view::ParseHexLine(line, false, bytes, offset, error);
      ASSERT_TRUE(ok) << error << ": " << line;
      ASSERT_EQ(offset, at) << "a row out of its place";
      ASSERT_TRUE(offered.compare(at, bytes.size(), bytes) == 0) << "at " << at;
      at += bytes.size();
    }
    // Shown and marked bytes together must make up the whole stream, so a silent loss at the end
    // fails too.
    EXPECT_EQ(at, offered.size());
    EXPECT_EQ(marked, leftOut);
  }
}

}  // namespace
