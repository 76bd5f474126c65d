/*
 * Adds up index entries as they arrive and writes the totals as lines of text. Add counts each
 * entry twice, for its part and for the whole, and pairs the events that open and close a gap;
 * Report then formats what was gathered. Entries should come in time order, because only one
 * second is counted at a time.
 */
#include "view/stats.h"

#include <cstdio>

namespace view {

void Stats::Count(Totals& t, const StreamEntry& e) {
  if (!t.timed) {
    t.first = e.time;
    t.timed = true;
  }
  // Done before the chunk test, so events without bytes also extend the span.
  t.last = std::max(t.last, e.time);
  if (!e.IsChunk()) return;
  t.bytes += e.count;
  ++t.chunks;
  // Rounds down below zero too: -1 gives second -1, where plain division would give 0 and merge
  // two seconds.
  const int64_t second = e.time >= 0 ? e.time / 1'000'000 : (e.time - 999'999) / 1'000'000;
  if (second != t.second) {
    t.second = second;
    t.secondBytes = 0;
  }
  t.secondBytes += e.count;
  // On a tie the earlier second stays.
  if (t.secondBytes > t.busiestBytes) {
    t.busiestBytes = t.secondBytes;
    t.busiestSecond = second;
  }
}

void Stats::Add(const StreamEntry& e, std::size_t part, const std::string& partName) {
  if (parts_.size() <= part) parts_.resize(part + 1);
  Totals& t = parts_[part];
  t.name = partName;
  Count(t, e);
  Count(all_, e);
  if (e.event == "unplugged" || e.event == "waiting" || e.event == "stopped") {
    // The first of several events sets the start: unplugged at 10 s, waiting at 12 s and
    // reconnected at 15 s make one gap of 5 s, counted for the part where it closes.
    if (!gapFrom_) gapFrom_ = e.time;
  } else if (e.event == "reconnected" || e.event == "connected" || e.event == "opened") {
    if (gapFrom_) {
      const Micros gap = e.time - *gapFrom_;
      ++t.gaps;
      t.gapTotal += gap;
      ++all_.gaps;
      all_.gapTotal += gap;
    }
    gapFrom_.reset();
  }
}

std::string Stats::Line(const std::string& label, const Totals& t, TimeColumn& times) {
  std::string line = label + ": " + std::to_string(t.bytes) + " bytes";
  if (!t.timed) return line + ", no times\n";
  const Micros duration = t.last - t.first;
  line += " from " + times.Text(t.first);
  line += " to " + times.Text(t.last);
  line += ", " + DurationText(duration);
  char rate[64];
  if (duration > 0) {
    // Times are in microseconds: 3000 bytes over 2000000 give 1500.0 bytes/s.
    std::snprintf(rate, sizeof rate, ", %.1f bytes/s on average",
                  static_cast<double>(t.bytes) * 1e6 / static_cast<double>(duration));
    line += rate;
  }
  if (t.busiestBytes > 0) {
    std::string second = times.Text(t.busiestSecond * 1'000'000);
    line += ", busiest second " + second.substr(0, second.find('.')) + " with " +
            std::to_string(t.busiestBytes) + " bytes";
  }
  line += ", " + std::to_string(t.chunks) + (t.chunks == 1 ? " chunk" : " chunks");
  line += ", " + std::to_string(t.gaps) + (t.gaps == 1 ? " gap" : " gaps");
  if (t.gaps > 0) line += " of " + DurationText(t.gapTotal) + " in all";
  return line + "\n";
}

std::string Stats::Report(TimeColumn& times) const {
  std::string report;
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    // Slots that resizing made for parts without entries are passed over.
    if (!parts_[i].timed) continue;
    report +=
        Line(parts_[i].name.empty() ? "recording" : "part " + parts_[i].name, parts_[i], times);
  }
  if (parts_.size() > 1 || report.empty()) report += Line("all", all_, times);
  return report;
}

}  // namespace view
