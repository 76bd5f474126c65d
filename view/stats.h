// --stats: what an index says about a recording, per part and in all:
// bytes, duration, average rate, the busiest second, chunks, gaps and their
// total length. Fed entry by entry, so it holds one record per part.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "view/index_stream.h"
#include "view/time_text.h"

namespace view {

class Stats {
 public:
  void Add(const StreamEntry& entry, std::size_t part, const std::string& partName);
  // The report, one line per part and one for all when there are several.
  std::string Report(TimeColumn& times) const;

 private:
  struct Totals {
    std::string name;
    uint64_t bytes = 0;
    uint64_t chunks = 0;
    uint64_t gaps = 0;
    Micros gapTotal = 0;
    Micros first = 0, last = 0;
    bool timed = false;
    int64_t second = INT64_MIN;  // the second being counted
    uint64_t secondBytes = 0;
    int64_t busiestSecond = 0;
    uint64_t busiestBytes = 0;
  };
  static void Count(Totals& t, const StreamEntry& e);
  static std::string Line(const std::string& label, const Totals& t, TimeColumn& times);

  std::vector<Totals> parts_;
  Totals all_;
  std::optional<Micros> gapFrom_;
};

}  // namespace view
