#include "view/form_parser.h"

namespace view {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The line less its time; false when a timed line has none.
bool Content(std::string_view line, bool timed, std::string_view& content, std::string& error) {
  content = line;
  if (!timed) return true;
  const std::size_t gap = line.find("  ");
  if (gap == std::string_view::npos) {
    error = "no time before the data";
    return false;
  }
  content = line.substr(gap + 2);
  return true;
}

bool Marked(std::string_view content) { return content.substr(0, 3) == "== "; }

}  // namespace

bool IsMarkedLine(std::string_view line, bool timed) {
  std::string_view content;
  std::string error;
  return Content(line, timed, content, error) && Marked(content);
}

bool ParseTextLine(std::string_view line, bool timed, std::string& bytes, std::string& error) {
  std::string_view content;
  if (!Content(line, timed, content, error)) return false;
  if (Marked(content)) return true;
  for (std::size_t i = 0; i < content.size(); ++i) {
    const char c = content[i];
    if (c != '\\') {
      bytes.push_back(c);
      continue;
    }
    if (i + 1 >= content.size()) {
      error = "a backslash at the end of the line";
      return false;
    }
    switch (content[++i]) {
      case 'n':
        bytes.push_back('\n');
        break;
      case 'r':
        bytes.push_back('\r');
        break;
      case 't':
        bytes.push_back('\t');
        break;
      case '\\':
        bytes.push_back('\\');
        break;
      case 'x': {
        const int high = i + 1 < content.size() ? HexDigit(content[i + 1]) : -1;
        const int low = i + 2 < content.size() ? HexDigit(content[i + 2]) : -1;
        if (high < 0 || low < 0) {
          error = "\\x without two hex digits at column " + std::to_string(i);
          return false;
        }
        bytes.push_back(static_cast<char>(high << 4 | low));
        i += 2;
        break;
      }
      default:
        error = std::string("unknown escape \\") + content[i] + " at column " + std::to_string(i);
        return false;
    }
  }
  return true;
}

bool ParseHexLine(std::string_view line, bool timed, std::string& bytes, uint64_t& offset,
                  std::string& error) {
  std::string_view content;
  if (!Content(line, timed, content, error)) return false;
  if (Marked(content)) return true;
  const std::size_t colon = content.find(": ");
  if (colon == std::string_view::npos || colon == 0 || colon > 16) {
    error = "no offset";
    return false;
  }
  uint64_t at = 0;
  for (std::size_t i = 0; i < colon; ++i) {
    const int d = HexDigit(content[i]);
    if (d < 0) {
      error = "the offset is not hex";
      return false;
    }
    at = at << 4 | static_cast<uint64_t>(d);
  }
  // The pairs, one space between groups, end at two spaces (or after their
  // 39 columns); the printable column follows.
  std::string_view pairs = content.substr(colon + 2, 39);
  pairs = pairs.substr(0, pairs.find("  "));
  int high = -1;
  for (const char c : pairs) {
    if (c == ' ') {
      if (high >= 0) {
        error = "half a hex pair";
        return false;
      }
      continue;
    }
    const int d = HexDigit(c);
    if (d < 0) {
      error = "not a hex pair";
      return false;
    }
    if (high < 0) {
      high = d;
    } else {
      bytes.push_back(static_cast<char>(high << 4 | d));
      high = -1;
    }
  }
  if (high >= 0) {
    error = "half a hex pair";
    return false;
  }
  offset = at;
  return true;
}

}  // namespace view
