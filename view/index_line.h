// One line of the recorder's timestamp index (see tessrin-index(5)):
//   OFFSET COUNT TIME                  a chunk of COUNT bytes at OFFSET
//   OFFSET 0 TIME EVENT [DETAIL]       an event at OFFSET
// OFFSET is in the part being written, TIME the UTC time with microseconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace view {

// Microseconds since 1970-01-01T00:00:00Z.
using Micros = int64_t;

struct IndexEntry {
  uint64_t offset = 0;
  uint64_t count = 0;
  Micros time = 0;
  std::string event;  // empty for a chunk
  std::string detail;
  bool IsChunk() const { return event.empty(); }
};

// False for a line that is not an index line (without its line end).
bool ParseIndexLine(std::string_view line, IndexEntry& entry);

// "2026-12-22T11:02:03.123456Z"; the fraction may have one to six digits or
// be left out. Nothing for any other text.
std::optional<Micros> ParseUtcTime(std::string_view text);
std::string UtcTimeText(Micros time);

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day);
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day);

}  // namespace view
