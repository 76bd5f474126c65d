// The component's reaction to the removal of its device.
#include <gtest/gtest.h>

#include <atomic>

#include "cport/com_thread.h"
#include "cport/device_change.h"
#include "tests/cport/support/port_fixture.h"

namespace cport {
namespace {

using testing::PortTest;
using testing::WaitUntil;
using Lines = std::vector<std::string>;

void ExpectDisconnected(const std::function<void()>& action) {
  try {
    action();
    ADD_FAILURE() << "no error";
  } catch (const EComPort& e) {
    EXPECT_EQ(e.ErrorCode(), CError_DeviceDisconnected);
    EXPECT_EQ(e.WinErrorCode(), -1);
    EXPECT_STREQ(e.what(), "Device has been disconnected");
  }
}

TEST_F(PortTest, RemovalOfAnotherPortOrWhileClosedChangesNothing) {
  port->PortRemoved("COM1");  // not connected
  port->Open();
  journal.Clear();
  driver.ClearLog();
  for (const char* name : {"", "com1", "COM2", "COM1 ", "COM"}) {
    EXPECT_NO_THROW(port->PortRemoved(name)) << name;
  }
  EXPECT_TRUE(port->Connected());
  EXPECT_TRUE(journal.Entries().empty());
  EXPECT_TRUE(driver.Log().empty());
}

TEST_F(PortTest, RemovalOfTheOwnPortGivesItUpWithoutTheCloseSequence) {
  port->Open();
  auto device = driver.DeviceOf("COM1");
  journal.Clear();
  driver.ClearLog();
  ExpectDisconnected([&] { port->PortRemoved("COM1"); });
  EXPECT_FALSE(port->Connected());
  EXPECT_FALSE(port->EventThreadActive());
  EXPECT_EQ(port->EventThread(), nullptr);
  EXPECT_EQ(port->DeviceHandle(), nullptr);
  EXPECT_TRUE(device->Closed());
  EXPECT_TRUE(journal.Entries().empty());  // no close or signal notification
  // The thread ends as a Close ends it; no abort of transfers, no modem report.
  EXPECT_EQ(driver.Log(), (Lines{"SetEventMask 0x0", "Purge 0xc", "Close"}));

  port->PortRemoved("COM1");  // a second notice finds nothing to do
  port->Open();               // the port is back
  EXPECT_TRUE(port->Connected());
}

TEST_F(PortTest, RemovalAfterTheDeviceHungUp) {
  port->Open();
  auto device = driver.DeviceOf("COM1");
  driver.Unplug("COM1");
  // The hang-up ends the thread's waits; it stops without spinning.
  PumpUntil([&] { return port->EventThread()->Finished(); }, "the thread's end");
  EXPECT_EQ(device->WaitEventCalls(), 1);
  EXPECT_TRUE(port->Connected());
  ExpectDisconnected([&] { port->PortRemoved("COM1"); });
  EXPECT_FALSE(port->Connected());
  EXPECT_EQ(port->EventThread(), nullptr);
  EXPECT_THROW(port->Open(), EComPort);  // still gone
  driver.AddPort("COM1");
  port->Open();
  EXPECT_TRUE(port->Connected());
}

TEST_F(PortTest, RemovalUnderWindowSyncReleasesTheReceiver) {
  port->SetSyncMethod(smWindowSync);
  port->Open();
  ASSERT_NE(port->SyncWindow(), nullptr);
  ExpectDisconnected([&] { port->PortRemoved("COM1"); });
  EXPECT_EQ(port->SyncWindow(), nullptr);
  EXPECT_EQ(port->EventThread(), nullptr);
}

TEST_F(PortTest, RemovalWithoutAnEventThread) {
  port->SetEvents({});
  port->Open();
  ExpectDisconnected([&] { port->PortRemoved("COM1"); });
  EXPECT_FALSE(port->Connected());
  EXPECT_TRUE(driver.DeviceOf("COM1")->Closed());
}

// The removal notice arrives while a handler runs inside the thread's
// hand-over (a message box in the handler serves it): the thread cannot end
// before the handler has returned, and nothing waits for it.
TEST_F(PortTest, RemovalInsideAHandOverDefersTheThreadsEnd) {
  std::atomic<int32_t> code{0};
  port->SetOnRxChar([this, &code](TObject*, int32_t) {
    try {
      port->PortRemoved("COM1");
    } catch (const EComPort& e) {
      code = e.ErrorCode();
    }
    journal.Add(port->Connected() ? "handler: open" : "handler: closed");
  });
  port->Open();
  auto device = driver.DeviceOf("COM1");
  journal.Clear();
  device->Inject("abc");
  PumpUntil([&] { return code.load() != 0 && ui.PendingPosts() == 0 && ui.PendingRequests() == 0; },
            "the removal");
  EXPECT_EQ(code.load(), CError_DeviceDisconnected);
  EXPECT_EQ(journal.Entries(), (Lines{"handler: closed"}));
  EXPECT_FALSE(port->Connected());
  EXPECT_EQ(port->EventThread(), nullptr);
  EXPECT_TRUE(device->Closed());
  driver.AddPort("COM1");
  port->Open();
  Device().Inject("again");
  PumpUntil([&] { return code.load() == CError_DeviceDisconnected && !port->Connected(); },
            "the second removal");
}

// The notice arrives while Close waits for the thread: the removal neither
// ends the thread again nor closes the device under the waiting Close.
TEST_F(PortTest, RemovalWhileCloseWaitsLeavesTheDeviceToTheClose) {
  std::atomic<int32_t> code{0};
  port->SetOnRxChar([this, &code](TObject*, int32_t) {
    try {
      port->PortRemoved("COM1");
    } catch (const EComPort& e) {
      code = e.ErrorCode();
    }
  });
  port->Open();
  journal.Clear();
  Device().Inject("abc");
  ASSERT_TRUE(WaitUntil([&] { return ui.PendingRequests() == 1; }));
  driver.ClearLog();
  port->Close();
  EXPECT_EQ(code.load(), CError_DeviceDisconnected);
  EXPECT_FALSE(port->Connected());
  const Lines log = driver.Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Close"), 1);
  EXPECT_EQ(log.back(), "Close");
  EXPECT_EQ(journal.Entries(), (Lines{"CTS 0", "DSR 0", "RLSD 0", "BeforeClose", "AfterClose"}));
}

// The whole road: a removal broadcast reaches the component's own monitor on
// the UI thread, and the error goes to the standard display.
TEST_F(PortTest, ARemovalBroadcastReachesTheComponentsMonitor) {
  DeviceChangeHub hub;
  SetDefaultDeviceChangeHub(&hub);
  struct ResetHub {
    ~ResetHub() { SetDefaultDeviceChangeHub(nullptr); }
  } resetHub;
  auto monitored = std::make_unique<TComPort>(nullptr, &driver, &ui);
  monitored->SetPort("COM2");
  monitored->Open();
  hub.Broadcast(kDeviceArrival, MakePortRecord("COM2"));
  hub.Broadcast(kDeviceRemoveComplete, MakePortRecord("com2"));
  hub.Broadcast(kDeviceRemoveComplete, MakePortRecord("COM2"));
  PumpUntil([&] { return !monitored->Connected(); }, "the removal");
  EXPECT_EQ(monitored->EventThread(), nullptr);
  EXPECT_TRUE(driver.DeviceOf("COM2")->Closed());
  hub.Broadcast(kDeviceRemoveComplete, MakePortRecord("COM2"));  // finds nothing to do
  PumpUntil([&] { return ui.ExceptionMessages().size() == 1 && ui.PendingRequests() == 0; },
            "the message");
  monitored.reset();
  EXPECT_EQ(ui.ExceptionMessages(), (Lines{"Device has been disconnected"}));
}

}  // namespace
}  // namespace cport
