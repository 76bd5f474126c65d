/*
 * Builds the file name of each part of a split recording and computes when the next part is due.
 * Next either expands the strftime fields of the pattern or numbers the parts, and records each
 * name it returns so that a later repeat is noticed. The boundary arithmetic is separate and keeps
 * no state: the offset from LocalUtcOffset is meant to go into NextBoundary.
 */
#include "recorder/split_naming.h"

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

std::string PartNames::Next(std::time_t when) {
  ++parts_;
  std::string name;
  if (hasTimeFields_) {
    name = Format(pattern_, when);
    // The first holder of a name goes without a counter, so the first repeat gets "-0002".
    for (uint64_t counter = 2; used_.count(name) != 0; ++counter) {
      name = WithCounter(Format(pattern_, when), counter);
    }
  } else {
    name = WithCounter(Format(pattern_, when), parts_);  // "%%" is still a "%"
  }
  used_.insert(name);
  return name;
}

std::chrono::system_clock::time_point NextBoundary(std::chrono::system_clock::time_point now,
                                                   std::chrono::milliseconds period,
                                                   std::chrono::seconds utcOffset) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  const int64_t local = duration_cast<milliseconds>(now.time_since_epoch() + utcOffset).count();
  const int64_t step = period.count();
  // Floor division, for clocks before the epoch too.
  int64_t slot = local / step;
  // Division truncates toward zero: -1 ms with a 1000 ms period gives slot 0, corrected to -1, so
  // the boundary is 0. The period must be positive.
  if (local % step < 0) --slot;
  const int64_t next = (slot + 1) * step;
  return std::chrono::system_clock::time_point(
      duration_cast<std::chrono::system_clock::duration>(milliseconds(next) - utcOffset));
}

std::chrono::seconds LocalUtcOffset(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  ::localtime_r(&t, &local);
  return std::chrono::seconds(local.tm_gmtoff);
}

}  // namespace recorder
