// The hub that carries device changes from platform threads to every monitor:
// delivery on the UI thread, broadcasts that never wait, and members that
// leave (or a hub that goes) while changes are on their way.
#include "cport/device_change.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cport/usb_monitor.h"
#include "tests/support/heard_changes.h"
#include "ui/headless/headless_main_thread.h"

namespace cport {
namespace {

using namespace std::chrono_literals;

using test_support::Heard;

// Polls `done` without serving the UI thread, up to a generous deadline.
bool Eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class DeviceChangeHubTest : public ::testing::Test {
 protected:
  void BroadcastRemoval(const std::string& port) {
    hub.Broadcast(kDeviceRemoveComplete, MakePortRecord(port));
  }
  void BroadcastArrival(const std::string& port) {
    hub.Broadcast(kDeviceArrival, MakePortRecord(port));
  }

  ui::headless::HeadlessMainThread mainThread;
  DeviceChangeHub hub;
};

TEST_F(DeviceChangeHubTest, DeliversEveryChangeToEveryMonitorOnTheUiThreadInOrder) {
  TUsbClass first(&mainThread, &hub);
  TUsbClass second(&mainThread, &hub);
  ASSERT_TRUE(first.Listening());
  Heard heardFirst, heardSecond;
  heardFirst.Bind(first);
  heardSecond.Bind(second);

  std::thread platform([&] {
    BroadcastArrival("ttyUSB0");
    BroadcastRemoval("ttyUSB0");
    hub.Broadcast(0x0007, {});  // DBT_DEVNODES_CHANGED: reaches the monitors, decodes to nothing
    BroadcastRemoval("ttyV1");
  });
  platform.join();
  const std::vector<std::string> expected = {"+ttyUSB0", "-ttyUSB0", "-ttyV1"};
  ASSERT_TRUE(mainThread.PumpUntil([&] { return heardSecond.changes.size() == expected.size(); }));
  EXPECT_EQ(heardFirst.changes, expected);
  EXPECT_EQ(heardSecond.changes, expected);
  for (const std::thread::id& thread : heardFirst.threads)
    EXPECT_EQ(thread, std::this_thread::get_id());
}

TEST_F(DeviceChangeHubTest, TheDefaultHubIsJoinedWhenNoneIsGiven) {
  SetDefaultDeviceChangeHub(&hub);
  TUsbClass monitor(&mainThread);
  SetDefaultDeviceChangeHub(nullptr);
  Heard heard;
  heard.Bind(monitor);
  BroadcastRemoval("ttyACM0");
  ASSERT_TRUE(mainThread.PumpUntil([&] { return !heard.changes.empty(); }));
  EXPECT_EQ(heard.changes, (std::vector<std::string>{"-ttyACM0"}));

  TUsbClass alone(&mainThread);  // no hub at all: a window that hears nothing
  EXPECT_FALSE(alone.Listening());
}

TEST_F(DeviceChangeHubTest, ABroadcastNeverWaitsForTheUiThread) {
  TUsbClass monitor(&mainThread, &hub);
  Heard heard;
  heard.Bind(monitor);
  // The UI thread does not serve while the platform thread broadcasts.
  auto done = std::async(std::launch::async, [&] {
    for (int i = 0; i < 50; ++i) BroadcastRemoval("ttyS" + std::to_string(i));
  });
  ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
  ASSERT_TRUE(mainThread.PumpUntil([&] { return heard.changes.size() == 50; }));
  EXPECT_EQ(heard.changes.back(), "-ttyS49");
}

// The detecting thread is an event thread: it hands work to the UI thread,
// and the UI thread's reaction to the removal ends that very thread.
TEST_F(DeviceChangeHubTest, TheReactionMayEndTheThreadThatReportedTheChange) {
  TUsbClass monitor(&mainThread, &hub);
  std::atomic<bool> stop{false};
  std::atomic<bool> finished{false};
  int handedOver = 0;
  std::thread eventThread([&] {
    BroadcastRemoval("ttyUSB3");
    while (!stop) mainThread.Synchronize([&] { ++handedOver; });
    finished = true;
    mainThread.WakeWaiter();
  });
  bool reacted = false;
  monitor.OnPortRemoval = [&](TUsbClass*, const std::string& port) {
    EXPECT_EQ(port, "ttyUSB3");
    stop = true;
    mainThread.WaitServing([&] { return finished.load(); });
    reacted = true;
  };
  ASSERT_TRUE(mainThread.PumpUntil([&] { return reacted; }));
  eventThread.join();
}

TEST_F(DeviceChangeHubTest, AMonitorDestroyedWhileChangesAreQueuedIsNeverCalled) {
  // The first member holds the notifier: its delivery waits for the UI thread.
  TUsbClass holder(&mainThread, &hub);
  auto leaving = std::make_unique<TUsbClass>(&mainThread, &hub);
  TUsbClass staying(&mainThread, &hub);
  Heard heardHolder, heardLeaving, heardStaying;
  heardHolder.Bind(holder);
  heardLeaving.Bind(*leaving);
  heardStaying.Bind(staying);

  BroadcastRemoval("ttyUSB0");
  BroadcastRemoval("ttyUSB1");
  ASSERT_TRUE(Eventually([&] { return mainThread.PendingRequests() == 1; }));
  leaving.reset();
  ASSERT_TRUE(mainThread.PumpUntil([&] { return heardStaying.changes.size() == 2; }));
  EXPECT_TRUE(heardLeaving.changes.empty());
  EXPECT_EQ(heardHolder.changes, heardStaying.changes);
}

TEST_F(DeviceChangeHubTest, AMonitorDestroyedWhileADeliveryToItIsInFlightIsNeverCalled) {
  auto leaving = std::make_unique<TUsbClass>(&mainThread, &hub);
  TUsbClass staying(&mainThread, &hub);
  Heard heardLeaving, heardStaying;
  heardLeaving.Bind(*leaving);
  heardStaying.Bind(staying);

  BroadcastRemoval("ttyUSB0");
  // The delivery to `leaving` waits for the UI thread; destroying the monitor
  // serves it (its procedure sees the monitor going) and only then returns.
  ASSERT_TRUE(Eventually([&] { return mainThread.PendingRequests() == 1; }));
  leaving.reset();
  ASSERT_TRUE(mainThread.PumpUntil([&] { return !heardStaying.changes.empty(); }));
  EXPECT_TRUE(heardLeaving.changes.empty());
  EXPECT_EQ(heardStaying.changes, (std::vector<std::string>{"-ttyUSB0"}));
}

TEST(DeviceChangeHubLifetime, AHubDestroyedWithADeliveryInFlightServesItAndMonitorsOutliveIt) {
  ui::headless::HeadlessMainThread mainThread;
  auto hub = std::make_unique<DeviceChangeHub>();
  TUsbClass monitor(&mainThread, hub.get());
  Heard heard;
  heard.Bind(monitor);
  hub->Broadcast(kDeviceRemoveComplete, MakePortRecord("ttyUSB0"));
  hub->Broadcast(kDeviceRemoveComplete, MakePortRecord("ttyUSB1"));
  ASSERT_TRUE(Eventually([&] { return mainThread.PendingRequests() == 1; }));
  hub.reset();  // on the UI thread, with the notifier waiting for it
  // What was in flight was delivered; what was still queued was dropped.
  EXPECT_EQ(heard.changes, (std::vector<std::string>{"-ttyUSB0"}));
  mainThread.Pump();
  EXPECT_EQ(heard.changes.size(), 1u);
}

TEST(DeviceChangeHubLifetime, MonitorsComeAndGoWhileChangesFlow) {
  ui::headless::HeadlessMainThread mainThread;
  DeviceChangeHub hub;
  std::atomic<bool> stop{false};
  std::thread platform([&] {
    while (!stop) {
      hub.Broadcast(kDeviceRemoveComplete, MakePortRecord("ttyUSB0"));
      std::this_thread::sleep_for(100us);
    }
  });
  TUsbClass steady(&mainThread, &hub);
  int steadyHeard = 0;
  steady.OnPortRemoval = [&](TUsbClass*, const std::string&) { ++steadyHeard; };
  for (int round = 0; round < 200; ++round) {
    auto monitor = std::make_unique<TUsbClass>(&mainThread, &hub);
    monitor->OnPortRemoval = [](TUsbClass*, const std::string&) {};
    mainThread.Pump();
  }
  ASSERT_TRUE(mainThread.PumpUntil([&] { return steadyHeard > 0; }));
  stop = true;
  platform.join();
}

}  // namespace
}  // namespace cport
