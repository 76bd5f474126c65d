// The profile-file reader/writer on arbitrary file contents.
//
// Input: the names and the value to use, a few switches, then the file's
// bytes. Each run reads a handful of keys (some named in the file, some not),
// writes one key and checks what a hand-edited settings file must be able to
// rely on: the key reads back as written, every other line stays as it was
// (its line end included), every other key reads as before, a failed write
// changes nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/profile_file.h"
#include "cport/settings_store.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/memory_file_system.h"

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view s) {
  while (!s.empty() && kBlanks.find(s.front()) != std::string_view::npos) s.remove_prefix(1);
  while (!s.empty() && kBlanks.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// The same name with the case of every ASCII letter turned round.
std::string SwapCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// One line of a file: its text and its line end (CR LF, LF, a CR alone, or
// nothing for a last line without one).
struct FileLine {
  std::string text;
  std::string ending;
  bool operator==(const FileLine&) const = default;
};

// The lines of a file, without a leading byte order mark.
std::vector<FileLine> LinesOf(std::string_view text) {
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  std::vector<FileLine> lines;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) {
      lines.push_back({std::string(text), {}});
      break;
    }
    const std::size_t length = text.substr(end, 2) == "\r\n" ? 2 : 1;
    lines.push_back({std::string(text.substr(0, end)), std::string(text.substr(end, length))});
    text.remove_prefix(end + length);
  }
  return lines;
}

// The end that lines added to the file take: its first, CR LF when it has none.
std::string NewLineEnding(const std::vector<FileLine>& lines) {
  for (const FileLine& line : lines) {
    if (!line.ending.empty()) return line.ending;
  }
  return "\r\n";
}

// A section header line gives its name.
bool SectionName(std::string_view line, std::string_view& name) {
  const std::string_view t = Trim(line);
  if (t.empty() || t.front() != '[') return false;
  std::string_view inner = t.substr(1);
  const std::size_t close = inner.rfind(']');
  if (close != std::string_view::npos) inner = inner.substr(0, close);
  name = Trim(inner);
  return true;
}

// The (section, key) pairs named in the file, in order; at most `limit`.
std::vector<std::pair<std::string, std::string>> NamedKeys(const std::vector<FileLine>& lines,
                                                           std::size_t limit) {
  std::vector<std::pair<std::string, std::string>> keys;
  std::string section;
  bool inSection = false;
  for (const FileLine& fileLine : lines) {
    const std::string& line = fileLine.text;
    std::string_view name;
    if (SectionName(line, name)) {
      section = std::string(name);
      inSection = true;
      continue;
    }
    if (!inSection || Trim(line).empty()) continue;
    keys.emplace_back(section, std::string(Trim(std::string_view(line).substr(0, line.find('=')))));
    if (keys.size() == limit) break;
  }
  return keys;
}

// What a read gives for a value written as `written`: blanks around it and
// one pair of matching quotes removed.
std::string AsRead(std::string_view written) {
  std::string_view v = Trim(written);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  return std::string(v);
}

// A read of `expected` that may have been cut to kMaxValueLength characters.
void CheckReadOf(const std::string& got, const std::string& expected) {
  if (got == expected) return;
  // Only a cut may differ: a prefix of at least that many bytes.
  FUZZ_CHECK(expected.size() > app::kMaxValueLength);
  FUZZ_CHECK(got.size() >= app::kMaxValueLength);
  FUZZ_CHECK(expected.compare(0, got.size(), got) == 0);
}

// The written file differs from the old one by exactly the key's line: one
// line changed in place (its line end kept), one line inserted, or a new
// section at the end. Every other line keeps its bytes and its end; added
// lines end in the file's own line end, and a last line without an end
// gains that end when lines come after it.
void CheckOnlyKeyLineChanged(std::vector<FileLine> before, const std::vector<FileLine>& after,
                             std::string_view section, std::string_view key,
                             const std::string& value) {
  const std::string ending = NewLineEnding(before);
  const std::string keyLine = std::string(Trim(key)) + "=" + value;
  if (after.size() == before.size()) {
    std::size_t changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (before[i] == after[i]) continue;
      ++changed;
      const std::string& old = before[i].text;
      const std::size_t eq = old.find('=');
      const std::string kept = eq == std::string::npos ? old + "=" : old.substr(0, eq + 1);
      FUZZ_CHECK(after[i] == (FileLine{kept + value, before[i].ending}));
    }
    FUZZ_CHECK(changed <= 1);
    return;
  }
  // A last line without an end that gets lines after it gains the end.
  std::vector<FileLine> ended = before;
  if (!ended.empty() && ended.back().ending.empty()) ended.back().ending = ending;
  if (after.size() == before.size() + 1) {
    // The key's line inserted at `at`; at the end, the old last line is ended.
    const auto insertedAt = [&](std::size_t at) {
      const std::vector<FileLine>& old = at == before.size() ? ended : before;
      for (std::size_t i = 0; i < before.size(); ++i) {
        if (!(after[i < at ? i : i + 1] == old[i])) return false;
      }
      // A lone CR before a blank LF line would merge with it into CR LF.
      const bool beforeBlankLf = at + 1 < after.size() && after[at + 1].text.empty() &&
                                 after[at + 1].ending.substr(0, 1) == "\n";
      return after[at] == (FileLine{keyLine, ending == "\r" && beforeBlankLf ? "\r\n" : ending});
    };
    std::size_t at = 0;
    while (at < before.size() && before[at] == after[at]) ++at;
    FUZZ_CHECK(insertedAt(at) || (at + 1 == before.size() && insertedAt(at + 1)));
    return;
  }
  before = ended;
  // A new section: only when the file has none of that name.
  for (const FileLine& line : before) {
    std::string_view name;
    FUZZ_CHECK(!(SectionName(line.text, name) && SameName(name, Trim(section))));
  }
  FUZZ_CHECK(after.size() == before.size() + 2 || after.size() == before.size() + 3);
  for (std::size_t i = 0; i < before.size(); ++i) FUZZ_CHECK(after[i] == before[i]);
  std::size_t next = before.size();
  if (after.size() == before.size() + 3) {
    // The blank line ends as the line above it does.
    FUZZ_CHECK(!before.empty() && after[next++] == (FileLine{{}, before.back().ending}));
  }
  FUZZ_CHECK(after[next++] == (FileLine{"[" + std::string(Trim(section)) + "]", ending}));
  FUZZ_CHECK(after[next] == (FileLine{keyLine, ending}));
}

// A name picked from the file's lines, or made up.
std::string PickSection(FuzzedDataProvider& in, const std::vector<FileLine>& lines) {
  if (!lines.empty() && in.ConsumeBool()) {
    std::string_view name;
    const std::string& line =
        lines[in.ConsumeIntegralInRange<std::size_t>(0, lines.size() - 1)].text;
    if (SectionName(line, name)) return std::string(name);
  }
  return in.ConsumeRandomLengthString(24);
}

std::string PickKey(FuzzedDataProvider& in, const std::vector<FileLine>& lines) {
  if (!lines.empty() && in.ConsumeBool()) {
    const std::string& line =
        lines[in.ConsumeIntegralInRange<std::size_t>(0, lines.size() - 1)].text;
    return std::string(Trim(std::string_view(line).substr(0, line.find('='))));
  }
  return in.ConsumeRandomLengthString(24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);

  enum Mode { kNormal, kMissing, kUnreadable, kReadOnly, kNotRegular };
  const auto mode = static_cast<Mode>(in.ConsumeIntegralInRange<int>(0, 4));
  const bool longValue = in.ConsumeIntegralInRange<int>(0, 15) == 0;
  const int32_t number = in.ConsumeIntegral<int32_t>();
  const std::string sectionText = in.ConsumeRandomLengthString(64);
  const std::string keyText = in.ConsumeRandomLengthString(64);
  std::string value = in.ConsumeRandomLengthString(256);
  if (longValue) value = std::string(app::kMaxValueLength - 2 + value.size() % 5, 'v') + value;
  const std::vector<uint8_t> choices = in.ConsumeBytes<uint8_t>(16);
  const std::string text = in.ConsumeRemainingBytesAsString();

  fuzzing::MemoryFileSystem fs;
  if (mode != kMissing) fs.contents = text;
  if (mode == kUnreadable) fs.readError = EACCES;
  if (mode == kReadOnly) fs.replaceError = EROFS;
  if (mode == kNotRegular) fs.readError = ENXIO;
  app::TProfileFile file(fs, "/fuzz/Tessrin.ini");

  const std::vector<FileLine> before = mode == kMissing ? std::vector<FileLine>{} : LinesOf(text);
  FuzzedDataProvider pick(choices.data(), choices.size());
  const std::string section = sectionText.empty() ? PickSection(pick, before) : sectionText;
  const std::string key = keyText.empty() ? PickKey(pick, before) : keyText;

  // Reads: never fail, give the default for what is not there, and find names
  // whatever the case of their letters.
  const std::string def = "\x01(default)";
  const std::string got = file.ReadString(section, key, def);
  if (mode == kMissing || mode == kUnreadable || mode == kNotRegular) FUZZ_CHECK(got == def);
  if (got != def) FUZZ_CHECK(got.find_first_of("\r\n") == std::string::npos);
  FUZZ_CHECK(file.ReadString(SwapCase(section), SwapCase(key), def) == got);
  {
    // An integer read is the text read through the component's conversion.
    int32_t value = 0x5A5A5A5A;
    const bool a = cport::TryStrToInt(got, value);
    FUZZ_CHECK(file.ReadInteger(section, key, -7) == (a ? value : -7));
  }
  const auto others = NamedKeys(before, 12);
  std::vector<std::string> otherValues;
  for (const auto& [s, k] : others) otherValues.push_back(file.ReadString(s, k, def));

  // A write of a name that a line cannot hold (a line break, "=" in a key,
  // a key that reads as a section header) has nothing to check against.
  const std::string_view trimmedKey = Trim(key);
  const bool representable = !HasLineBreak(section) && !HasLineBreak(key) &&
                             key.find('=') == std::string::npos &&
                             (trimmedKey.empty() || trimmedKey.front() != '[');
  try {
    file.WriteString(section, key, value);
    FUZZ_CHECK(mode == kNormal || mode == kMissing || mode == kNotRegular);
  } catch (const app::EProfileFileError& e) {
    FUZZ_CHECK(mode == kUnreadable || mode == kReadOnly);
    FUZZ_CHECK(e.OsError() == (mode == kUnreadable ? EACCES : EROFS));
    FUZZ_CHECK(std::string(e.what()) == "nach /fuzz/Tessrin.ini kann nicht geschrieben werden");
    FUZZ_CHECK(fs.replacements == 0 && fs.contents == text);
    return 0;
  }
  // A device or a FIFO in the file's place is written nothing.
  if (mode == kNotRegular) {
    FUZZ_CHECK(fs.replacements == 0 && fs.contents == text);
    return 0;
  }
  FUZZ_CHECK(fs.contents.has_value() && fs.replacements == 1);
  const std::string written = *fs.contents;
  if (mode == kNormal) {
    FUZZ_CHECK((text.substr(0, kBom.size()) == kBom) == (written.substr(0, kBom.size()) == kBom));
  }
  if (!representable) return 0;

  // A value is written unchanged: one with a line break makes lines of its own.
  if (!HasLineBreak(value)) {
    CheckOnlyKeyLineChanged(before, LinesOf(written), section, key, value);
    const std::string expected = AsRead(value);
    CheckReadOf(file.ReadString(section, key, def), expected);
    CheckReadOf(file.ReadString(SwapCase(section), SwapCase(key), def), expected);
    // The same write again finds its own line and changes nothing.
    FUZZ_CHECK(app::profile_text::SetValue(written, section, key, value) == written);
    for (std::size_t i = 0; i < others.size(); ++i) {
      const auto& [s, k] = others[i];
      if (SameName(Trim(s), Trim(section)) && SameName(Trim(k), trimmedKey)) continue;
      FUZZ_CHECK(file.ReadString(s, k, def) == otherValues[i]);
    }
  }

  file.WriteInteger(section, key, number);
  FUZZ_CHECK(file.ReadInteger(section, key, number == 0 ? 1 : 0) == number);
  return 0;
}
