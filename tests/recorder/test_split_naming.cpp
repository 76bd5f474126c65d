// The names and boundaries of split parts, and the lines of the index.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <string>
#include <vector>

#include "recorder/split_naming.h"
#include "recorder/timestamp_index.h"

namespace recorder {
namespace {

using namespace std::chrono;

// 2026-12-22 11:02:03 UTC.
constexpr std::time_t kWhen = 1'797'937'323;

class InUtc : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = ::getenv("TZ");
    if (tz != nullptr) saved_ = tz;
    had_ = tz != nullptr;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  void TearDown() override {
    if (had_) {
      ::setenv("TZ", saved_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::string saved_;
  bool had_ = false;
};

std::vector<std::string> Names(const std::string& pattern, std::vector<std::time_t> times) {
  PartNames names(pattern);
  std::vector<std::string> out;
  for (std::time_t t : times) out.push_back(names.Next(t));
  return out;
}

using PartNaming = InUtc;

TEST_F(PartNaming, APatternWithoutFieldsGetsACounterBeforeItsExtension) {
  EXPECT_EQ(Names("capture.bin", {kWhen, kWhen, kWhen}),
            (std::vector<std::string>{"capture-0001.bin", "capture-0002.bin", "capture-0003.bin"}));
  EXPECT_EQ(Names("logs.d/raw", {kWhen, kWhen}),
            (std::vector<std::string>{"logs.d/raw-0001", "logs.d/raw-0002"}));
  EXPECT_EQ(Names(".hidden", {kWhen}), (std::vector<std::string>{".hidden-0001"}));
  EXPECT_FALSE(PartNames("100%%.bin").HasTimeFields());
  EXPECT_EQ(Names("100%%.bin", {kWhen}), (std::vector<std::string>{"100%-0001.bin"}));
}

TEST_F(PartNaming, TimeFieldsAreLocalTimeAndARepeatedNameGetsACounter) {
  EXPECT_TRUE(PartNames("log-%Y%m%d-%H%M.bin").HasTimeFields());
  EXPECT_EQ(Names("log-%Y%m%d-%H%M.bin", {kWhen, kWhen + 60, kWhen + 61, kWhen + 62, kWhen + 3600}),
            (std::vector<std::string>{"log-20261222-1102.bin", "log-20261222-1103.bin",
                                      "log-20261222-1103-0002.bin", "log-20261222-1103-0003.bin",
                                      "log-20261222-1202.bin"}));
  // A field that expands to nothing is no failure.
  EXPECT_EQ(Names("a%pb.bin", {kWhen}).size(), 1u);
}

TEST(SplitBoundaries, MultiplesOfThePeriodOnTheLocalClock) {
  const auto at = [](int64_t seconds) { return system_clock::time_point(seconds * 1s); };
  const system_clock::time_point now = at(kWhen);
  // An hour splits at the next full hour, a second at the next second.
  EXPECT_EQ(NextBoundary(now, hours(1), 0s), at(kWhen - 123 + 3600));  // 12:00:00
  EXPECT_EQ(NextBoundary(now, seconds(1), 0s), at(kWhen + 1));
  EXPECT_EQ(NextBoundary(now + 500ms, seconds(1), 0s), at(kWhen + 1));
  // A day splits at local midnight: at UTC+1 that is 23:00 UTC.
  EXPECT_EQ(NextBoundary(now, hours(24), 3600s), at(kWhen - 11 * 3600 - 123 + 23 * 3600));
  // Exactly on a boundary: the next one.
  EXPECT_EQ(NextBoundary(at(kWhen + 1), seconds(1), 0s), at(kWhen + 2));
  // Ten minutes at UTC-5:30 still fall on ten-minute marks of the local clock.
  const auto local = NextBoundary(now, minutes(10), -19800s);
  EXPECT_EQ((duration_cast<seconds>(local.time_since_epoch()).count() - 19800) % 600, 0);
  EXPECT_GT(local, now);
  EXPECT_LE(local - now, minutes(10));
}

// On the days the offset changes (Central Europe: +1h to +2h at 01:00 UTC
// in March, back in October), a boundary is found with the offset in force
// at the boundary, not the one when it was armed.
TEST(SplitBoundaries, TheDaysTheUtcOffsetChanges) {
  const auto at = [](int64_t seconds) { return system_clock::time_point(seconds * 1s); };
  const auto changing = [&](int64_t change, seconds before, seconds after) {
    return [=](system_clock::time_point t) { return t < at(change) ? before : after; };
  };
  const auto spring = changing(1'806'195'600, 1h, 2h);  // 2027-03-28T01:00Z
  const auto autumn = changing(1'824'944'400, 2h, 1h);  // 2027-10-31T01:00Z
  // Armed at local midnight before the change: the next midnight is 22:00 UTC
  // in March (23:00 before), 23:00 UTC in October (22:00 before).
  EXPECT_EQ(NextBoundary(at(1'806'188'400), hours(24), spring), at(1'806'271'200));
  EXPECT_EQ(NextBoundary(at(1'824'933'600), hours(24), autumn), at(1'825'023'600));
  // 02:00 does not happen in March: that part begins with the change, 03:00.
  EXPECT_EQ(NextBoundary(at(1'806'193'800), hours(1), spring), at(1'806'195'600));
  // An hour after the change: the full hours of the new offset.
  EXPECT_EQ(NextBoundary(at(1'806'195'600), hours(1), spring), at(1'806'195'600 + 3600));
}

TEST(TimestampIndexLines, OffsetCountAndUtcTimeWithMicroseconds) {
  const system_clock::time_point when = system_clock::time_point(kWhen * 1s) + 123456us;
  EXPECT_EQ(UtcTimeText(when), "2026-12-22T11:02:03.123456Z");
  EXPECT_EQ(UtcTimeText(system_clock::time_point(kWhen * 1s)), "2026-12-22T11:02:03.000000Z");
  EXPECT_EQ(IndexLine(4096, 12, when), "4096 12 2026-12-22T11:02:03.123456Z\n");
  EXPECT_EQ(IndexLine(4108, 0, when, "unplugged"),
            "4108 0 2026-12-22T11:02:03.123456Z unplugged\n");
  EXPECT_EQ(IndexLine(0, 0, when, "part", "log-0002.bin"),
            "0 0 2026-12-22T11:02:03.123456Z part log-0002.bin\n");
  // Before the epoch the fraction still counts up from the second.
  EXPECT_EQ(UtcTimeText(system_clock::time_point(-1500ms)), "1969-12-31T23:59:58.500000Z");
}

}  // namespace
}  // namespace recorder
