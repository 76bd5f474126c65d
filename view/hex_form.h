// The hex form of captured bytes: one row per at most 16 bytes,
//   OFFSET: hhhh hhhh hhhh hhhh hhhh hhhh hhhh hhhh  printable
// the offset in hex (eight digits, more where the offset needs them), the
// bytes in pairs, and the printable ASCII column with "." for the rest. A
// short row is padded so that its column stands where the others' does.
// Stateless: the caller cuts the rows (at 16 bytes, or where an event
// stands), so it streams in constant memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace view {

inline constexpr std::size_t kHexRowBytes = 16;

// Appends the row of data[0, size) (size at most 16) found at `offset`,
// with its line end.
void AppendHexRow(const uint8_t* data, std::size_t size, uint64_t offset, std::string& out);

}  // namespace view
