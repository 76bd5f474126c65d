// Sizes and durations as users write them on a command line.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace recorder {

// A byte count with an optional binary unit: "4096", "64K", "10M", "2G",
// "1T" (K = 1024). Lower case units and a trailing "B" or "iB" are
// accepted ("64k", "10MB", "10MiB"). Nothing for an empty, negative,
// fractional or overflowing value, or an unknown unit.
std::optional<uint64_t> ParseSize(std::string_view text);

// A duration as one or more number-unit groups: "90s", "1h", "1h30m",
// "500ms", "2d". Units: ms, s, m, h, d. A bare number means seconds.
// Nothing for an empty or malformed text, or one that overflows.
std::optional<std::chrono::milliseconds> ParseDuration(std::string_view text);

}  // namespace recorder
