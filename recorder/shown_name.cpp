/*
 * Makes a name fit for one line of text: a first pass looks for a byte that Plain rejects, and
 * only then, or for an empty name, a second pass builds the quoted form.
 */
#include "recorder/shown_name.h"

#include <cstdio>
#include <cstring>

#include "recorder/system.h"

namespace recorder {

namespace {

// A backslash that separates folders (Windows) needs no quoting.
bool Plain(unsigned char c) {
  static const bool backslashSeparates = std::strchr(kPathDelimiters, '\\') != nullptr;
  // Bytes from 0x80 up are plain, so UTF-8 letters stay readable.
  return c >= 0x20 && c != 0x7f && c != '\'' && (c != '\\' || backslashSeparates);
}

}  // namespace

std::string Shown(std::string_view name) {
  bool plain = !name.empty();
  for (const char c : name) plain = plain && Plain(static_cast<unsigned char>(c));
  if (plain) return std::string(name);
  std::string shown = "'";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\n':
        shown += "\\n";
        break;
      case '\t':
        shown += "\\t";
        break;
      case '\r':
        shown += "\\r";
        break;
      case '\'':
        shown += "\\'";
        break;
      // Reached on Windows too once something else forces quotes, so a backslash inside quotes is
      // always doubled.
      case '\\':
        shown += "\\\\";
        break;
      default:
        if (Plain(byte)) {
          shown += c;
        } else {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\x%02x", byte);
          shown += escape;
        }
    }
  }
  return shown + "'";
}

}  // namespace recorder
