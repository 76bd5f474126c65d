// The timer's semantics on virtual time: which operations keep, restart or
// stop a countdown, and which tag a tick sees.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ui/headless/headless_timer.h"
#include "ui/headless/headless_toolkit.h"

namespace {

using ui::Timer;
using ui::headless::HeadlessToolkit;

// Checks when a timer ticks, using the virtual clock of the HeadlessToolkit, so no test waits in
// real time. The table runs steps at given times against one timer and compares the recorded
// ticks, each a time and the tag seen then, with the expected list. The tests after it cover the
// defaults, the order of several timers, errors thrown by a handler, and a handler that destroys
// its timer. Time moves only through Advance.
struct Tick {
  int64_t time;
  int tag;
  bool operator==(const Tick&) const = default;
};

void PrintTo(const Tick& tick, std::ostream* os) {
  *os << "{t=" << tick.time << " tag=" << tick.tag << "}";
}

// Arming as the application does it: period, tag, running state.
void Arm(Timer& timer, int tag) {
  // On a timer already running at 100 ms this call and SetEnabled(true) change nothing, so arming
  // it again only replaces the tag.
  timer.SetInterval(100);
  timer.SetTag(tag);
  timer.SetEnabled(true);
}

struct Step {
  // Steps must be listed in ascending time, because the test advances by the difference to the
  // current time.
  int64_t at;  // virtual time of the step
  std::function<void(Timer&)> action;
};

struct Case {
  const char* name;
  bool oneShot;  // the handler stops the timer, as a deferral does
  std::vector<Step> steps;
  std::vector<Tick> expected;  // within the first 1000 ms
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class TimerSemantics : public ::testing::TestWithParam<Case> {};

TEST_P(TimerSemantics, TicksAtTheExpectedTimes) {
  const Case& c = GetParam();
  HeadlessToolkit toolkit;
  std::unique_ptr<Timer> timer = toolkit.CreateTimer();
  std::vector<Tick> ticks;
  timer->SetOnTimer([&] {
    // Stopping comes first, as a handler that defers work once would do it; without it the timer
    // would tick again one period later.
    if (c.oneShot) timer->SetEnabled(false);
    // The tag is read at the tick, not when the timer was armed, so a later Arm decides what is
    // recorded.
    ticks.push_back({toolkit.Now(), timer->Tag()});
  });
  // A new timer is enabled, and setting the handler has started its countdown; stopping it gives
  // the first step a fresh start.
  timer->SetEnabled(false);  // as the form's create handler leaves it
  for (const Step& step : c.steps) {
    toolkit.Advance(step.at - toolkit.Now());
    step.action(*timer);
  }
  // Brings the clock to 1000 whatever the last step was, so that unwanted later ticks are recorded
  // too.
  toolkit.Advance(1000 - toolkit.Now());
  EXPECT_EQ(ticks, c.expected);
}

// A kept countdown ticks at 100, however often it is armed in between. A restarted one counts from
// the step: armed at 30 it ticks at 130, and a new interval of 200 set at 60 gives 260.
INSTANTIATE_TEST_SUITE_P(
    Table, TimerSemantics,
    ::testing::Values(
        Case{"ArmingAStoppedTimerStartsAFreshCountdown", true, {{30, [](Timer& t) { Arm(t, 0); }}}, {{130, 0}}},
        Case{"RearmingARunningTimerKeepsItsCountdownAndReplacesTheTag",
             true,
             {{0, [](Timer& t) { Arm(t, 0); }}, {60, [](Timer& t) { Arm(t, 1); }}},
             {{100, 1}}},
        Case{"EqualIntervalChangesNothing",
             true,
             {{0, [](Timer& t) { Arm(t, 0); }}, {60, [](Timer& t) { t.SetInterval(100); }}},
             {{100, 0}}},
        Case{"EqualRunningStateChangesNothing",
             true,
             {{0, [](Timer& t) { Arm(t, 0); }}, {60, [](Timer& t) { t.SetEnabled(true); }}},
             {{100, 0}}},
        Case{"StopAndStartRestartsTheCountdown",
             true,
             {{0, [](Timer& t) { Arm(t, 0); }},
              {60,
               [](Timer& t) {
                 // Stopping drops the 60 ms already counted, so the tick comes at 60 + 100 = 160
                 // instead of 100.
                 t.SetEnabled(false);
                 t.SetEnabled(true);
               }}},
             {{160, 0}}},
        Case{"ANewIntervalRestartsARunningTimer",
             true,
             {{0, [](Timer& t) { Arm(t, 0); }}, {60, [](Timer& t) { t.SetInterval(200); }}},
             {{260, 0}}},
        Case{"StoppedBeforeItsTickNeverTicks",
             true,
             {{0, [](Timer& t) { Arm(t, 0); }}, {99, [](Timer& t) { t.SetEnabled(false); }}},
             {}},
        Case{"TheTickAfterARearmDuringTheCountdownRunsOnce",
             true,
             {{0, [](Timer& t) { Arm(t, 0); }}, {50, [](Timer& t) { Arm(t, 1); }}, {90, [](Timer& t) { Arm(t, 0); }}},
             {{100, 0}}},
        Case{"ARunningTimerRepeatsWithItsPeriod",
             false,
             {{0, [](Timer& t) { Arm(t, 0); }}, {350, [](Timer& t) { t.SetEnabled(false); }}},
             {{100, 0}, {200, 0}, {300, 0}}},
        Case{"IntervalZeroNeverTicks",
             false,
             {{0,
               [](Timer& t) {
                 // Zero means no ticks at all, even while enabled, rather than ticks without
                 // pause.
                 t.SetInterval(0);
                 t.SetEnabled(true);
               }}},
             {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Timer, StartsWithItsDefaultsAndNeedsAHandlerToRun) {
  HeadlessToolkit toolkit;
  auto timer = toolkit.CreateTimer();
  EXPECT_EQ(timer->Interval(), 1000);
  EXPECT_TRUE(timer->Enabled());
  EXPECT_EQ(timer->Tag(), 0);
  auto& headless = dynamic_cast<ui::headless::HeadlessTimer&>(*timer);
  EXPECT_FALSE(headless.Running());
  // These 500 ms do not count, as no handler is set; the first tick comes 1000 ms after the
  // handler, at 1500.
  toolkit.Advance(500);
  int ticks = 0;
  timer->SetOnTimer([&] { ++ticks; });  // the countdown starts with the handler
  // One millisecond short of the default interval, to pin the tick to the exact end of the
  // countdown.
  toolkit.Advance(999);
  EXPECT_EQ(ticks, 0);
  toolkit.Advance(1);
  EXPECT_EQ(ticks, 1);
}

TEST(Timer, TicksOfSeveralTimersRunInOrderOfTime) {
  HeadlessToolkit toolkit;
  auto a = toolkit.CreateTimer();
  auto b = toolkit.CreateTimer();
  std::string order;
  a->SetInterval(300);
  a->SetOnTimer([&] { order += 'a'; });
  b->SetInterval(200);
  b->SetOnTimer([&] { order += 'b'; });
  // At the tie on 600, the countdown of a dates from its tick at 300 and that of b from 400.
  toolkit.Advance(600);
  // b 200, a 300, b 400; at 600 both: a, whose countdown began first.
  EXPECT_EQ(order, "babab");
  EXPECT_EQ(toolkit.Now(), 600);
}

TEST(Timer, AnErrorInTheTickHandlerIsShownAndTheTimerGoesOn) {
  HeadlessToolkit toolkit;
  toolkit.SetTitle("Tessrin");
  auto timer = toolkit.CreateTimer();
  timer->SetInterval(100);
  timer->SetOnTimer([] { throw std::runtime_error("tick failed"); });
  // Two answers, because 200 ms hold two ticks of 100 ms and both throw; the second shows that the
  // first error did not stop the timer.
  toolkit.ExpectMessage(ui::DialogResult::Ok);
  toolkit.ExpectMessage(ui::DialogResult::Ok);
  toolkit.Advance(200);
  ASSERT_EQ(toolkit.Messages().size(), 2u);
  EXPECT_EQ(toolkit.Messages()[0].request.text, "tick failed.");
  EXPECT_EQ(toolkit.Messages()[0].request.caption, "Tessrin");
}

TEST(Timer, AHandlerMayDestroyItsOwnTimer) {
  HeadlessToolkit toolkit;
  auto timer = toolkit.CreateTimer();
  timer->SetInterval(10);
  int ticks = 0;
  timer->SetOnTimer([&] {
    ++ticks;
    // Destroys the timer whose handler is running, so nothing may follow that uses it. With a
    // period of 10 ms, a surviving timer would tick ten times in the 100 ms.
    timer.reset();
  });
  toolkit.Advance(100);
  EXPECT_EQ(ticks, 1);
}

}  // namespace
