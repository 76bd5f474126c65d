#include "recorder/split_naming.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace recorder {

namespace {

// True when `pattern` holds a strftime field ("%%" is a plain "%").
bool HoldsTimeField(const std::string& pattern) {
  for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    if (pattern[i + 1] != '%') return true;
    // Skips the second sign of the pair, so "%%d" is a plain "%" and a "d", not a field.
    ++i;
  }
  return false;
}

std::string Format(const std::string& pattern, std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  // A leading character keeps an empty expansion apart from a failure.
  const std::string guarded = "x" + pattern;
  // No field expands to more than a few dozen characters.
  for (std::size_t size = pattern.size() * 4 + 64; size <= pattern.size() * 64 + 4096; size *= 2) {
    std::vector<char> buffer(size);
    const std::size_t n = std::strftime(buffer.data(), buffer.size(), guarded.c_str(), &local);
    // The count includes the guard character, so 1 means an empty expansion and 0 only a buffer
    // that was too small.
    if (n > 0) return std::string(buffer.data() + 1, n - 1);
  }
  return pattern;
}

}  // namespace

// The flag reads the member, not the moved-from parameter, so pattern_ must stay declared before
// hasTimeFields_.
PartNames::PartNames(std::string pattern)
    : pattern_(std::move(pattern)), hasTimeFields_(HoldsTimeField(pattern_)) {}

std::string PartNames::WithCounter(const std::string& name, uint64_t counter) const {
  char digits[32];
  std::snprintf(digits, sizeof digits, "-%04llu", static_cast<unsigned long long>(counter));
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  // A leading dot starts a hidden name, not an extension.
  const bool hasExtension =
      dot != std::string::npos && dot > (slash == std::string::npos ? 0 : slash + 1);
  // The last dot must lie in the file name itself: "v1.2/log" becomes "v1.2/log-0001", and
  // "log.tar.gz" becomes "log.tar-0001.gz".
  if (!hasExtension) return name + digits;
  return name.substr(0, dot) + digits + name.substr(dot);
}

std::string PartNames::Next(std::time_t when, const Taken& taken) {
  const auto free = [&](const std::string& name) {
    return used_.count(name) == 0 && !(taken && taken(name));
  };
  std::string name;
  if (hasTimeFields_) {
    const std::string base = Format(pattern_, when);
    name = base;
    for (uint64_t counter = 2; !free(name); ++counter) name = WithCounter(base, counter);
  } else {
    do {
      name = WithCounter(Format(pattern_, when), ++parts_);  // "%%" is still a "%"
    } while (!free(name));
  }
  used_.insert(name);
  return name;
}

std::chrono::system_clock::time_point NextBoundary(std::chrono::system_clock::time_point now,
                                                   std::chrono::milliseconds period,
                                                   const UtcOffsetAt& utcOffsetAt) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  using TimePoint = std::chrono::system_clock::time_point;
  const auto at = [](int64_t ms) {
    return TimePoint(duration_cast<std::chrono::system_clock::duration>(milliseconds(ms)));
  };
  const auto msOf = [](TimePoint t) {
    return duration_cast<milliseconds>(t.time_since_epoch()).count();
  };
  const auto offsetMs = [&](TimePoint t) {
    return duration_cast<milliseconds>(utcOffsetAt(t)).count();
  };
  const int64_t step = period.count();
  const int64_t local = msOf(now) + offsetMs(now);
  // Floor division, for clocks before the epoch too.
  int64_t slot = local / step;
  if (local % step < 0) --slot;
  for (;;) {
    const int64_t boundary = (++slot) * step;  // local time
    // The moment whose local time is the boundary: a fixed point of
    // t = boundary - offset(t), found in a few steps. Where the change skips
    // the boundary, the two candidates straddle it: the later is the change.
    int64_t t = boundary - offsetMs(now);
    for (int round = 0; round < 4; ++round) {
      const int64_t next = boundary - offsetMs(at(t));
      if (next == t) break;
      t = round < 3 ? next : std::max(t, next);
    }
    if (at(t) > now) return at(t);
  }
}

std::chrono::system_clock::time_point NextBoundary(std::chrono::system_clock::time_point now,
                                                   std::chrono::milliseconds period,
                                                   std::chrono::seconds utcOffset) {
  return NextBoundary(now, period,
                      [utcOffset](std::chrono::system_clock::time_point) { return utcOffset; });
}

}  // namespace recorder
