#include "view/time_text.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace view {

namespace {

void FloorSplit(Micros time, int64_t& seconds, int64_t& fraction) {
  seconds = time / 1'000'000;
  fraction = time % 1'000'000;
  if (fraction < 0) {
    fraction += 1'000'000;
    --seconds;
  }
}

std::string SecondText(TimeStyle style, int64_t second) {
  char text[64];
  if (style == TimeStyle::Utc) {
    const std::string utc = UtcTimeText(second * 1'000'000);
    return utc.substr(0, 20);  // up to the "." with it
  }
  if (style == TimeStyle::Relative) {
    const char sign = second < 0 ? '-' : '+';
    const int64_t s = second < 0 ? -second : second;
    std::snprintf(text, sizeof text, "%c%02lld:%02d:%02d.", sign, static_cast<long long>(s / 3600),
                  static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
    return text;
  }
  const std::time_t t = static_cast<std::time_t>(second);
  const std::tm* local = std::localtime(&t);
  if (local == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S.", local) == 0) {
    return UtcTimeText(second * 1'000'000).substr(0, 20);
  }
  return text;
}

bool Digits(std::string_view t, std::size_t& at, std::size_t n, int& value) {
  if (at + n > t.size()) return false;
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + (t[i] - '0');
  }
  at += n;
  value = v;
  return true;
}

// ".123" -> 123000 microseconds; `at` past it.
bool Fraction(std::string_view t, std::size_t& at, int64_t& micros) {
  micros = 0;
  if (at >= t.size() || t[at] != '.') return true;
  ++at;
  int n = 0;
  while (at < t.size() && t[at] >= '0' && t[at] <= '9' && n < 6) {
    micros = micros * 10 + (t[at++] - '0');
    ++n;
  }
  if (n == 0) return false;
  for (; n < 6; ++n) micros *= 10;
  return true;
}

std::optional<Micros> ParseRelative(std::string_view t, Micros origin) {
  std::size_t at = 1;
  int64_t whole = 0;
  std::size_t digits = 0;
  while (at < t.size() && t[at] >= '0' && t[at] <= '9' && digits < 12) {
    whole = whole * 10 + (t[at++] - '0');
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (at < t.size() && t[at] == ':') {
    int minutes, seconds;
    ++at;
    if (!Digits(t, at, 2, minutes) || at >= t.size() || t[at++] != ':' ||
        !Digits(t, at, 2, seconds) || minutes > 59 || seconds > 59) {
      return std::nullopt;
    }
    whole = whole * 3600 + minutes * 60 + seconds;
  }
  int64_t fraction;
  if (!Fraction(t, at, fraction) || at != t.size()) return std::nullopt;
  const Micros offset = whole * 1'000'000 + fraction;
  return t[0] == '-' ? origin - offset : origin + offset;
}

}  // namespace

const std::string& TimeColumn::Text(Micros time) {
  if (style_ == TimeStyle::Relative) time -= origin_;
  int64_t second, fraction;
  FloorSplit(time, second, fraction);
  if (style_ == TimeStyle::Relative && time < 0) {
    // Counted away from the start, so that -0.25 s reads as -00:00:00.250000.
    second = -((-time) / 1'000'000);
    fraction = (-time) % 1'000'000;
  }
  if (second != second_) {
    second_ = second;
    text_ = SecondText(style_, second);
    text_.append(style_ == TimeStyle::Utc ? "000000Z" : "000000");
  }
  const std::size_t end = text_.size() - (style_ == TimeStyle::Utc ? 1 : 0);
  for (std::size_t i = 0; i < 6; ++i) {
    text_[end - 1 - i] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  return text_;
}

std::size_t TimeColumn::Width() const {
  switch (style_) {
    case TimeStyle::Utc:
      return 27;
    case TimeStyle::Relative:
      return 16;
    default:
      return 26;
  }
}

std::string DurationText(Micros duration) {
  const char* sign = duration < 0 ? "-" : "";
  const Micros d = duration < 0 ? -duration : duration;
  char text[96];
  if (d < 60'000'000) {
    std::snprintf(text, sizeof text, "%s%lld.%06lld s", sign, static_cast<long long>(d / 1'000'000),
                  static_cast<long long>(d % 1'000'000));
  } else {
    const long long s = d / 1'000'000;
    std::snprintf(text, sizeof text, "%s%lld.%06lld s (%s%lldh%02lldm%02llds)", sign, s,
                  static_cast<long long>(d % 1'000'000), sign, s / 3600, s / 60 % 60, s % 60);
  }
  return text;
}

std::optional<Micros> ParseTimeArgument(std::string_view t, Micros origin) {
  if (t.empty()) return std::nullopt;
  if (t[0] == '+' || t[0] == '-') return ParseRelative(t, origin);
  std::size_t at = 0;
  int year, month, day, hour = 0, minute = 0, second = 0;
  if (!Digits(t, at, 4, year) || at >= t.size() || t[at++] != '-' || !Digits(t, at, 2, month) ||
      at >= t.size() || t[at++] != '-' || !Digits(t, at, 2, day)) {
    return std::nullopt;
  }
  if (at < t.size() && (t[at] == 'T' || t[at] == ' ')) {
    ++at;
    if (!Digits(t, at, 2, hour) || at >= t.size() || t[at++] != ':' || !Digits(t, at, 2, minute)) {
      return std::nullopt;
    }
    if (at < t.size() && t[at] == ':') {
      ++at;
      if (!Digits(t, at, 2, second)) return std::nullopt;
    }
  }
  int64_t fraction;
  if (!Fraction(t, at, fraction)) return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  if (at + 1 == t.size() && t[at] == 'Z') {
    const int64_t days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return (((days * 24 + hour) * 60 + minute) * 60 + second) * 1'000'000 + fraction;
  }
  if (at != t.size()) return std::nullopt;
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  if (when == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<Micros>(when) * 1'000'000 + fraction;
}

}  // namespace view
