// --plot: bytes per second over a recording as an SVG picture, with the
// gaps shaded, the parts marked and the axes labelled. The recording's span
// is cut into at most kColumns columns of whole seconds, so the picture's
// size and the memory do not grow with the recording.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "view/index_stream.h"
#include "view/time_text.h"

namespace view {

class RatePlot {
 public:
  static constexpr std::size_t kColumns = 600;

  RatePlot(Micros first, Micros last);
  void Add(const StreamEntry& entry);
  // `title` names the recording; times are written in `style`.
  std::string Svg(const std::string& title, TimeStyle style, Micros origin) const;

 private:
  Micros first_;
  Micros last_;
  int64_t columnSeconds_;
  std::vector<uint64_t> bytes_;
  std::vector<std::pair<Micros, Micros>> gaps_;
  std::vector<std::pair<Micros, std::string>> parts_;
  std::optional<Micros> gapFrom_;
};

}  // namespace view
