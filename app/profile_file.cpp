#include "app/profile_file.h"

#include "app/utf8_text.h"
#include "cport/settings_store.h"

#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kCrLf = "\r\n";

std::string_view Trim(std::string_view s) {
  const std::size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// One line of the file as the lookup sees it.
struct Line {
  std::string_view raw;     // without its line end
  std::string_view ending;  // CR LF, LF, CR, or empty for a last line without one
  bool isSection = false;
  std::string_view name;  // section name or key name, trimmed
};

// The file split into lines; a UTF-8 byte order mark is kept aside so that
// the first section is found behind it and written back with it.
struct Lines {
  std::string_view bom;
  std::vector<Line> lines;
  // What a line the program adds ends in: the file's first line end, CR LF
  // in a file that has none.
  std::string_view newLineEnding = kCrLf;
};

Line ParseLine(std::string_view raw, std::string_view ending) {
  Line line;
  line.raw = raw;
  line.ending = ending;
  const std::string_view t = Trim(raw);
  if (!t.empty() && t.front() == '[') {
    line.isSection = true;
    std::string_view inner = t.substr(1);
    const std::size_t close = inner.rfind(']');
    if (close != std::string_view::npos) inner = inner.substr(0, close);
    line.name = Trim(inner);
  } else {
    line.name = Trim(t.substr(0, t.find('=')));
  }
  return line;
}

// A line ends at CR LF, at LF or at a CR alone: files from every platform
// (and the classic Mac) read as the lines their editor shows.
Lines Split(std::string_view text) {
  Lines result;
  if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
    result.bom = text.substr(0, kUtf8Bom.size());
    text.remove_prefix(kUtf8Bom.size());
  }
  bool endingSeen = false;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) {
      result.lines.push_back(ParseLine(text, {}));
      break;
    }
    const std::size_t endLength = text.substr(end, 2) == kCrLf ? 2 : 1;
    const std::string_view ending = text.substr(end, endLength);
    if (!endingSeen) {
      result.newLineEnding = ending;
      endingSeen = true;
    }
    result.lines.push_back(ParseLine(text.substr(0, end), ending));
    text.remove_prefix(end + endLength);
  }
  return result;
}

// The first section of that name: index of its header and one past its last line.
std::optional<std::pair<std::size_t, std::size_t>> FindSection(const std::vector<Line>& lines,
                                                               std::string_view section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].isSection || !SameName(lines[i].name, section)) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && !lines[end].isSection) ++end;
    return std::make_pair(i, end);
  }
  return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<Line>& lines, std::size_t begin,
                                   std::size_t end, std::string_view key) {
  for (std::size_t i = begin; i < end; ++i) {
    if (!Trim(lines[i].raw).empty() && SameName(lines[i].name, key)) return i;
  }
  return std::nullopt;
}

std::string_view ValueOf(std::string_view raw) {
  const std::size_t eq = raw.find('=');
  if (eq == std::string_view::npos) return {};
  std::string_view value = Trim(raw.substr(eq + 1));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return Utf8Prefix(value, kMaxValueLength);
}

}  // namespace

EProfileFileError::EProfileFileError(const std::string& fileName, cport::OsError osError)
    : std::runtime_error("nach " + fileName + " kann nicht geschrieben werden"),
      osError_(osError) {}

namespace profile_text {

bool FindValue(const std::string& text, const std::string& section, const std::string& key,
               std::string& value) {
  const Lines file = Split(text);
  const auto range = FindSection(file.lines, Trim(section));
  if (!range) return false;
  const auto at = FindKey(file.lines, range->first + 1, range->second, Trim(key));
  if (!at) return false;
  value = ValueOf(file.lines[*at].raw);
  return true;
}

std::string SetValue(const std::string& text, const std::string& section, const std::string& key,
                     const std::string& value) {
  const Lines file = Split(text);
  struct OutLine {
    std::string text;
    std::string_view ending;
    bool added = false;
  };
  std::vector<OutLine> out;
  out.reserve(file.lines.size() + 3);
  for (const Line& line : file.lines) out.push_back({std::string(line.raw), line.ending});
  const auto added = [&](std::string lineText) {
    return OutLine{std::move(lineText), file.newLineEnding, true};
  };

  const std::string keyLine = std::string(Trim(key)) + "=" + value;
  if (const auto range = FindSection(file.lines, Trim(section))) {
    if (const auto at = FindKey(file.lines, range->first + 1, range->second, Trim(key))) {
      // Keep the key as it is spelled in the file, and its line end; only
      // the value changes.
      std::string& line = out[*at].text;
      const std::size_t eq = line.find('=');
      line = (eq == std::string::npos ? line + "=" : line.substr(0, eq + 1)) + value;
    } else {
      // After the section's last non-blank line, so that blank lines that
      // separate it from the next section stay where they are.
      std::size_t insertAt = range->second;
      while (insertAt > range->first + 1 && Trim(file.lines[insertAt - 1].raw).empty()) --insertAt;
      out.insert(out.begin() + static_cast<std::ptrdiff_t>(insertAt), added(keyLine));
    }
  } else {
    // A blank line before it, ending as the line above does: a CR followed
    // by the file's LF would read back as one CR LF.
    if (!out.empty() && !Trim(out.back().text).empty()) {
      const std::string_view above = out.back().ending;
      out.push_back({std::string(), above.empty() ? file.newLineEnding : above, true});
    }
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on "[" + string.
    std::string header(1, '[');
    header += Trim(section);
    header += ']';
    out.push_back(added(std::move(header)));
    out.push_back(added(keyLine));
  }

  std::string result(file.bom);
  for (std::size_t i = 0; i < out.size(); ++i) {
    result += out[i].text;
    // Only the file's last line may go without an end; a line that had
    // none and now has lines after it takes the file's own.
    const bool last = i + 1 == out.size();
    std::string_view ending = out[i].ending.empty() && !last ? file.newLineEnding : out[i].ending;
    // An added line's lone CR before a blank line that ends in LF would
    // read back as one CR LF, and the blank line would be gone.
    if (out[i].added && ending == "\r" && !last && out[i + 1].text.empty() &&
        out[i + 1].ending.substr(0, 1) == "\n") {
      ending = kCrLf;
    }
    result += ending;
  }
  return result;
}

}  // namespace profile_text

TProfileFile::TProfileFile(fileio::FileSystem& fileSystem, std::string fileName)
    : fileSystem_(fileSystem), fileName_(std::move(fileName)) {}

std::string TProfileFile::ReadString(const std::string& section, const std::string& key,
                                     const std::string& def) const {
  std::string bytes;
  if (fileSystem_.ReadFile(fileName_, bytes) != 0) return def;
  const std::string text = fileSystem_.TextFromDisk(bytes);
  std::string value;
  return profile_text::FindValue(text, section, key, value) ? value : def;
}

void TProfileFile::WriteString(const std::string& section, const std::string& key,
                               const std::string& value) {
  WriteStrings(section, {{key, value}});
}

void TProfileFile::WriteStrings(const std::string& section,
                                const std::vector<std::pair<std::string, std::string>>& values) {
  std::string bytes;
  const fileio::OsError readError = fileSystem_.ReadFile(fileName_, bytes);
  // A device, FIFO or socket in the file's place (a link to the null device
  // is how users keep a program from storing settings) keeps nothing: no
  // write, and no failure, so that the window can still be closed.
  if (fileSystem_.IsNotRegularFile(readError)) return;
  // A file that exists but cannot be read is not replaced: its other
  // sections would be lost.
  if (readError != 0 && !fileSystem_.IsNotFound(readError)) {
    throw EProfileFileError(fileName_, readError);
  }
  std::string text = fileSystem_.TextFromDisk(bytes);
  for (const auto& [key, value] : values) text = profile_text::SetValue(text, section, key, value);
  const fileio::OsError writeError =
      fileSystem_.ReplaceFile(fileName_, fileSystem_.TextToDisk(text));
  if (writeError != 0 && !fileSystem_.IsNotRegularFile(writeError)) {
    throw EProfileFileError(fileName_, writeError);
  }
}

int32_t TProfileFile::ReadInteger(const std::string& section, const std::string& key,
                                  int32_t def) const {
  int32_t value = 0;
  return cport::TryStrToInt(ReadString(section, key, ""), value) ? value : def;
}

void TProfileFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

}  // namespace app
