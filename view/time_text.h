// The times of a view: written before each line and row, and read from
// --from and --to.
//   local     2026-12-22 12:02:03.123456   (the local time zone)
//   utc       2026-12-22T11:02:03.123456Z  (as the index holds it)
//   relative  +00:01:02.123456             (since the recording's start)
// None of them holds two spaces in a row: two spaces end the time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "view/index_line.h"

namespace view {

enum class TimeStyle { Local, Utc, Relative };

class TimeColumn {
 public:
  TimeColumn(TimeStyle style, Micros origin) : style_(style), origin_(origin) {}
  // The text of `time`; valid until the next call. A second is turned
  // into a date once, however many lines it has.
  const std::string& Text(Micros time);
  // As wide as any text of this style (for the lines without a time).
  std::size_t Width() const;

 private:
  TimeStyle style_;
  Micros origin_;
  int64_t second_ = INT64_MIN;
  std::string text_;
};

// "1.234567 s"; longer ones also in hours, minutes and seconds.
std::string DurationText(Micros duration);

// A --from or --to: any of the three forms above; for the local and UTC
// forms the fraction and the seconds may be left out, a UTC one may use a
// space for its T; a relative one may also be a count of seconds ("+90.5").
// `origin` is the recording's start.
std::optional<Micros> ParseTimeArgument(std::string_view text, Micros origin);

}  // namespace view
