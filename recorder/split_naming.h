// The names and boundaries of the parts of a split recording.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <set>
#include <string>

namespace recorder {

// Names the parts of one recording from its FILE. `%` fields are strftime
// fields, filled with the local time at which the part begins. A pattern
// without fields gets a counter before its extension (log.bin ->
// log-0001.bin, log-0002.bin, ...); a pattern with fields gets one only when
// its name repeats within the run (two parts begun within one second of a
// second-resolution pattern), so no part ever replaces an earlier one.
class PartNames {
 public:
  explicit PartNames(std::string pattern);

  bool HasTimeFields() const { return hasTimeFields_; }

  // True for a name that must not be used (a file of that name exists).
  using Taken = std::function<bool(const std::string& name)>;

  // The name of the next part, begun at `when`. A name `taken` refuses is
  // passed over as a repeated one is: the counter goes on to the next free
  // number.
  std::string Next(std::time_t when, const Taken& taken = {});

 private:
  std::string WithCounter(const std::string& name, uint64_t counter) const;

  std::string pattern_;
  bool hasTimeFields_ = false;
  uint64_t parts_ = 0;
  std::set<std::string> used_;
};

// The local time zone's offset from UTC at a moment.
using UtcOffsetAt = std::function<std::chrono::seconds(std::chrono::system_clock::time_point)>;

// The first multiple of `period` on the local clock after `now` (so 1h
// splits at the full hour and 1d at local midnight), as a system time. The
// boundary is found in local time afresh, with the offset in force at the
// boundary itself, so a daily part begins at midnight on the days the
// offset changes too. A boundary that the change skips (02:00 when the
// clock goes from 02:00 to 03:00) falls on the change itself.
std::chrono::system_clock::time_point NextBoundary(std::chrono::system_clock::time_point now,
                                                   std::chrono::milliseconds period,
                                                   const UtcOffsetAt& utcOffsetAt);
// The same with one offset at every moment.
std::chrono::system_clock::time_point NextBoundary(std::chrono::system_clock::time_point now,
                                                   std::chrono::milliseconds period,
                                                   std::chrono::seconds utcOffset);

// The local time zone's offset from UTC at `when`.
std::chrono::seconds LocalUtcOffset(std::chrono::system_clock::time_point when);

}  // namespace recorder
