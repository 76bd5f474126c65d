// The text form of captured bytes, one line of output per line of input.
// Printable ASCII and valid UTF-8 stand as they are; everything else is an
// escape a reader sees and a tool parses back (form_parser.h):
//   \n  a line feed, followed by a real line end (line ends are kept)
//   \r  \t  \\   carriage return, tab, backslash
//   \xHH         any other byte: control bytes, bytes that are not valid
//                UTF-8, and the bytes of characters that would be invisible
//                or reorder the line (C1 controls, zero-width and bidi marks)
// A "=" opening a line is written \x3d, so that a line of the view opening
// with "== " is always a marked line (an event), never data. A real line end
// that follows no \n is layout only: it carries no byte.
//
// Streaming and constant in memory: a character cut between two calls is
// held (at most three bytes) until its end comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace view {

class TextForm {
 public:
  // Appends the form of data[0, size) to `out`, up to and including the
  // first line feed; returns how many bytes it took.
  std::size_t Line(const uint8_t* data, std::size_t size, std::string& out);
  // True before the first byte of a line has been taken.
  bool AtLineStart() const { return atLineStart_; }
  // Ends the output line where it stands (for a marked line, or at the end):
  // a held, incomplete character is written as escapes.
  void Break(std::string& out);

 private:
  void Held(std::string& out);

  bool atLineStart_ = true;
  uint8_t held_[4] = {};
  int heldCount_ = 0;
  int needed_ = 0;  // the length of the character being held; 0: none
};

// Appends "\xHH".
void AppendByteEscape(uint8_t byte, std::string& out);

}  // namespace view
