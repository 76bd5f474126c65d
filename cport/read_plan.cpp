#include "cport/read_plan.h"

#include <algorithm>

namespace cport {

namespace {

constexpr uint32_t kMaxDword = 0xFFFFFFFFu;

// At most 2^64 - 2^32 otherwise; kept below what a clock's time point can
// add (35 years is "forever" for a read).
constexpr uint64_t kLongestTotalMs = uint64_t{1} << 40;

}  // namespace

ReadPlan PlanRead(const TimeoutSettings& to, uint32_t count) {
  ReadPlan plan;
  plan.count = count;
  plan.firstByteEnds = to.ReadIntervalTimeout == kMaxDword;
  plan.atOnce = count == 0 || (plan.firstByteEnds && to.ReadTotalTimeoutMultiplier == 0 &&
                               to.ReadTotalTimeoutConstant == 0);
  if (plan.atOnce) return plan;
  const uint64_t multiplier = to.ReadTotalTimeoutMultiplier == kMaxDword && plan.firstByteEnds
                                  ? 0
                                  : to.ReadTotalTimeoutMultiplier;
  const uint64_t totalMs =
      std::min(multiplier * count + to.ReadTotalTimeoutConstant, kLongestTotalMs);
  if (totalMs != 0) plan.total = std::chrono::milliseconds(totalMs);
  if (!plan.firstByteEnds) plan.interval = std::chrono::milliseconds(to.ReadIntervalTimeout);
  return plan;
}

}  // namespace cport
