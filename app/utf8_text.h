// UTF-8 text counted in characters, for every limit and rule that speaks of
// characters: the capture file's path, a settings value's length, the
// title's first letter.
//
// A character is one well-formed UTF-8 sequence. Each byte that is not part
// of one (a stray continuation byte, a cut or overlong sequence, an encoded
// surrogate, a byte of text written in a single-byte code page) is a
// character of its own: so it is to whoever wrote such text, and so it
// becomes in a conversion to UTF-16, which puts one replacement character
// in its place. No run of bytes is ever counted as nothing.
#pragma once

#include <cstddef>
#include <string_view>

namespace app {

// The length in bytes of the character that starts at `at`: 1 to 4; 0 at
// or beyond the end.
std::size_t Utf8CharacterLength(std::string_view text, std::size_t at);

std::size_t Utf8CharacterCount(std::string_view text);

// The first `count` characters of `text` (all of it when it has fewer).
std::string_view Utf8Prefix(std::string_view text, std::size_t count);

}  // namespace app
