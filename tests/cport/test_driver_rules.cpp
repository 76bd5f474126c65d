// The serial rules a driver emulates, on the in-memory driver: the three
// read-timeout rules (played out on the driver's virtual clock), the 80 %-full
// mark of the input queue, and a mask change ending a wait.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "tests/cport/support/port_fixture.h"

namespace cport {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using testing::PortTest;
using testing::WaitUntil;

constexpr int32_t kMax = -1;  // MAXDWORD as the setting holds it

struct TimeoutCase {
  const char* rule;
  int32_t interval, multiplier, constant;
  int32_t count;
  std::string queued;                                       // when the read starts
  std::vector<std::pair<milliseconds, std::string>> later;  // arrivals after the start
  std::string expected;
  milliseconds ends;  // virtual time from the start to the read's return
};

void PrintTo(const TimeoutCase& c, std::ostream* os) { *os << c.rule; }

class ReadTimeouts : public PortTest, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(ReadTimeouts, DecideWhatAReadReturnsAndWhen) {
  const TimeoutCase& c = GetParam();
  port->SetEvents({evRing});  // nothing reads the bytes behind the test's back
  port->Timeouts().SetReadInterval(c.interval);
  port->Timeouts().SetReadTotalMultiplier(c.multiplier);
  port->Timeouts().SetReadTotalConstant(c.constant);
  port->Open();
  sim::SimDevice& device = Device();
  device.Inject(c.queued);
  for (const auto& [delay, bytes] : c.later) device.InjectAfter(delay, bytes);

  const milliseconds start = device.Now();
  std::string buffer(static_cast<size_t>(c.count), '\0');
  auto read = std::async(std::launch::async, [&] { return port->Read(buffer.data(), c.count); });
  if (read.wait_for(10s) != std::future_status::ready) {
    ADD_FAILURE() << "the read did not end";
    device.Unplug();  // fails the read, so that a wrong rule fails instead of hanging
  }
  int32_t got = 0;
  try {
    got = read.get();
  } catch (const EComPort&) {}
  EXPECT_EQ(buffer.substr(0, static_cast<size_t>(got)), c.expected);
  EXPECT_EQ(device.Now() - start, c.ends);
  EXPECT_EQ(device.PendingReads(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ReadTimeouts,
    ::testing::Values(
        TimeoutCase{"AtOnceWithNothingQueued", kMax, 0, 0, 10, "", {{50ms, "x"}}, "", 0ms},
        TimeoutCase{"AtOnceWithPartOfTheCount", kMax, 0, 0, 10, "abc", {{50ms, "d"}}, "abc", 0ms},
        TimeoutCase{"TotalTimesOutWithNothing", 0, 0, 300, 10, "", {}, "", 300ms},
        TimeoutCase{"TotalTimesOutWithPart", 0, 0, 300, 10, "abc", {{400ms, "d"}}, "abc", 300ms},
        TimeoutCase{"TotalIsMultiplierTimesCountPlusConstant", 0, 50, 100, 4, "", {}, "", 300ms},
        TimeoutCase{
            "TotalEndsWhenTheCountIsThere", 0, 0, 20000, 5, "ab", {{100ms, "cde"}}, "abcde", 100ms},
        TimeoutCase{"NoTimeoutsWaitForTheCount",
                    0,
                    0,
                    0,
                    5,
                    "a",
                    {{100ms, "bc"}, {9000ms, "de"}},
                    "abcde",
                    9000ms},
        TimeoutCase{"AGapLongerThanTheIntervalEndsTheRead",
                    150,
                    0,
                    0,
                    100,
                    "",
                    {{100ms, "xyz"}},
                    "xyz",
                    250ms},
        TimeoutCase{"GapsUpToTheIntervalDoNot",
                    150,
                    0,
                    0,
                    100,
                    "",
                    {{100ms, "x"}, {200ms, "y"}, {350ms, "z"}},
                    "xyz",
                    500ms},
        TimeoutCase{
            "TheIntervalCountsOnlyAfterAByte", 150, 0, 0, 3, "", {{1000ms, "abc"}}, "abc", 1000ms},
        TimeoutCase{"TheTotalEndsAReadWhoseGapsAreShort",
                    100,
                    0,
                    250,
                    10,
                    "",
                    {{50ms, "a"}, {120ms, "b"}, {200ms, "c"}},
                    "abc",
                    250ms},
        TimeoutCase{"TheIntervalEndsAReadBeforeItsTotal",
                    100,
                    0,
                    400,
                    10,
                    "",
                    {{50ms, "a"}, {120ms, "b"}, {200ms, "c"}},
                    "abc",
                    300ms},
        TimeoutCase{"FirstByteReturnsWhatIsQueued", kMax, kMax, 20000, 100, "q", {}, "q", 0ms},
        TimeoutCase{"FirstByteWaitsForOne",
                    kMax,
                    kMax,
                    20000,
                    100,
                    "",
                    {{100ms, "w"}, {150ms, "v"}},
                    "w",
                    100ms},
        TimeoutCase{"FirstByteTimesOut", kMax, kMax, 300, 100, "", {{400ms, "w"}}, "", 300ms},
        TimeoutCase{"FirstByteWithAMultiplierWaitsItsTotal", kMax, 10, 0, 5, "", {}, "", 50ms},
        TimeoutCase{
            "TheLargestTotalEndsOnTheCount", 0, kMax, kMax, 3, "", {{100ms, "abc"}}, "abc", 100ms}),
    [](const auto& info) { return std::string(info.param.rule); });

TEST_F(PortTest, APendingReadTakesBytesAsTheyArriveAndKeepsTheRestQueued) {
  port->SetEvents({evRing});
  port->Timeouts().SetReadInterval(0);
  port->Timeouts().SetReadTotalConstant(500);
  port->Open();
  Device().InjectAfter(100ms, "ab");
  char buffer[3];
  EXPECT_EQ(port->Read(buffer, 3), 2);
  EXPECT_EQ(Device().Now(), 500ms);
  Device().Inject("cdef");
  EXPECT_EQ(port->Read(buffer, 3), 3) << "a read that can be filled at once does not wait";
  EXPECT_EQ(std::string(buffer, 3), "cde");
  EXPECT_EQ(Device().Now(), 500ms);
  EXPECT_EQ(port->BytesWaiting(), 1);
}

TEST_F(PortTest, Rx80FullFiresWhenTheQueueReachesTheMarkFromBelow) {
  port->SetEvents({evRx80Full, evRing});
  port->Buffer().SetInputSize(10);  // the mark: 8 bytes
  port->Open();
  sim::SimDevice& device = Device();
  const auto fired = [this] { return journal.Matching("Rx80Full").size(); };
  device.Inject("1234567");
  device.Inject("8");
  PumpUntil([&] { return fired() == 1; }, "the queue reached 80 %");
  device.Inject("9");  // still above the mark
  // A batch raised after it: once its handler ran, so had any event of "9".
  device.RaiseEvents(kEvRing);
  PumpUntil([&] { return !journal.Matching("Ring").empty(); }, "the ring");
  EXPECT_EQ(fired(), 1u) << "a queue above the mark fired again";
  char buffer[4];
  ASSERT_EQ(port->Read(buffer, 2), 2);  // 7 left: below the mark again
  device.Inject("a");
  PumpUntil([&] { return fired() == 2; }, "the queue reached 80 % again");
}

// The driver's own side of the rule: the component never changes the mask
// during a wait, so the test waits on the device itself.
TEST_F(PortTest, AMaskChangeEndsTheWaitInProgressWithNoEvents) {
  port->SetEvents({});  // no event thread of the component's
  port->Open();
  sim::SimDevice& device = Device();
  ASSERT_EQ(device.SetEventMask(kEvRxChar), 0);
  auto stop = device.CreateStopSignal();
  const auto wait = [&] {
    return std::async(std::launch::async, [&] {
      uint32_t mask = 0xFFFF;
      OsError error = 0;
      const WaitOutcome outcome = device.WaitEvent(*stop, mask, error);
      return std::pair{outcome, mask};
    });
  };
  auto first = wait();
  ASSERT_TRUE(WaitUntil([&] { return device.WaitsInProgress() == 1; }));
  ASSERT_EQ(device.SetEventMask(kEvRxChar | kEvRing), 0);
  EXPECT_EQ(first.get(), std::pair(WaitOutcome::Events, uint32_t{0}));

  // A change while no wait is in progress ends no wait; events do.
  ASSERT_EQ(device.SetEventMask(kEvRxChar), 0);
  auto second = wait();
  ASSERT_TRUE(WaitUntil([&] { return device.WaitsInProgress() == 1; }));
  device.Inject("x");
  EXPECT_EQ(second.get(), std::pair(WaitOutcome::Events, kEvRxChar));
}

}  // namespace
}  // namespace cport
