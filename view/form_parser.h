// Back from the text and hex forms to the bytes, one line of a view at a
// time (without its line end), for the round trip and for users' tools.
// With `timed`, each line opens with a time and two spaces, as the view
// writes it with an index. Marked lines (events) give no bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace view {

// Appends the bytes of one line of the text form to `bytes`; false, with
// `error` saying why, for a line that is not of the form.
bool ParseTextLine(std::string_view line, bool timed, std::string& bytes, std::string& error);

// Appends the bytes of one row of the hex form to `bytes` and sets `offset`
// to the row's offset (unchanged for a marked line); false, with `error`,
// for a line that is not of the form.
bool ParseHexLine(std::string_view line, bool timed, std::string& bytes, uint64_t& offset,
                  std::string& error);

// True for a marked line: "== " after the time, if any.
bool IsMarkedLine(std::string_view line, bool timed);

}  // namespace view
