// Opening and closing: the fixed orders of driver calls and notifications,
// every failure and the state it leaves, destruction.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "cport/com_thread.h"
#include "tests/cport/support/port_fixture.h"

namespace cport {
namespace {

using testing::DefaultOpenLog;
using testing::PortTest;
using Lines = std::vector<std::string>;

// The three line signals follow AfterOpen; 0 is what the simulated device reports for them unless
// a test changes its modem status.
const Lines kOpenNotifications = {"BeforeOpen", "AfterOpen", "CTS 0", "DSR 0", "RLSD 0"};
const Lines kCloseNotifications = {"CTS 0", "DSR 0", "RLSD 0", "BeforeClose", "AfterClose"};
// Close: abort the transfers, the ending thread clears the mask and both
// queues, then the device is closed.
const Lines kCloseLog = {"Purge 0x3", "SetEventMask 0x0", "Purge 0xc", "Close"};

TEST_F(PortTest, OpenThenCloseInTheFixedOrders) {
  port->Open();
  EXPECT_TRUE(port->Connected());
  EXPECT_NE(port->DeviceHandle(), nullptr);
  EXPECT_TRUE(port->EventThreadActive());
  EXPECT_NE(port->EventThread(), nullptr);
  EXPECT_EQ(port->SyncWindow(), nullptr);
  EXPECT_EQ(Log(), DefaultOpenLog());
  EXPECT_EQ(journal.Entries(), kOpenNotifications);

  driver.ClearLog();
  journal.Clear();
  port->Close();
  EXPECT_FALSE(port->Connected());
  EXPECT_EQ(port->DeviceHandle(), nullptr);
  EXPECT_FALSE(port->EventThreadActive());
  EXPECT_EQ(port->EventThread(), nullptr);
  EXPECT_EQ(Log(), kCloseLog);
  EXPECT_EQ(journal.Entries(), kCloseNotifications);
}

TEST_F(PortTest, OpenOnAnOpenPortAndCloseOnAClosedPortDoNothing) {
  port->Close();
  port->SetConnected(false);
  EXPECT_TRUE(driver.Log().empty());
  EXPECT_TRUE(journal.Entries().empty());
  port->Open();
  driver.ClearLog();
  journal.Clear();
  port->Open();
  port->SetConnected(true);
  EXPECT_TRUE(driver.Log().empty());
  EXPECT_TRUE(journal.Entries().empty());
}

// Writing Connected runs the full Open and Close, so the journal holds both sets: 5 + 5 = 10
// entries.
TEST_F(PortTest, ConnectedOpensAndCloses) {
  port->SetConnected(true);
  EXPECT_TRUE(port->Connected());
  port->SetConnected(false);
  EXPECT_FALSE(port->Connected());
  EXPECT_EQ(journal.Size(), kOpenNotifications.size() + kCloseNotifications.size());
}

TEST_F(PortTest, SignalNotificationsAfterOpenCarryTheRealLineStates) {
  port->SetEvents({evRxChar});  // the line changes below raise no batch
  port->SetOnBeforeOpen([this](TObject*) { journal.Add("BeforeOpen"); });
  port->SetOnAfterOpen([this](TObject*) {
    journal.Add("AfterOpen");
    // Changed inside the handler, so the 1s below prove that the lines are read after AfterOpen
    // has returned. Ring is on as well but adds no entry to the journal.
    Device().SetModemStatus(kMsCtsOn | kMsRlsdOn | kMsRingOn);
  });
  port->Open();
  EXPECT_EQ(journal.Entries(), (Lines{"BeforeOpen", "AfterOpen", "CTS 1", "DSR 0", "RLSD 1"}));
  journal.Clear();
  port->Close();
  EXPECT_EQ(journal.Entries(), kCloseNotifications);  // always off, without reading the lines
}

// An empty event set leaves nothing to wait for, so Open creates neither the thread nor, despite
// smWindowSync, the window.
TEST_F(PortTest, OpenWithNoEventsStartsNoThreadAndSetsNoMask) {
  port->SetEvents({});
  port->SetSyncMethod(smWindowSync);
  port->Open();
  EXPECT_FALSE(port->EventThreadActive());
  EXPECT_EQ(port->EventThread(), nullptr);
  EXPECT_EQ(port->SyncWindow(), nullptr);
  Lines expected = DefaultOpenLog();
  // The log is the default one less the mask call. The entry has to be present, since erasing the
  // end iterator is undefined.
  expected.erase(std::find(expected.begin(), expected.end(), "SetEventMask 0x1dff"));
  EXPECT_EQ(Log(), expected);
  EXPECT_EQ(journal.Entries(), kOpenNotifications);
  Device().Inject("abc");
  Device().RaiseEvents(kEvRxChar | kEvRing);
  ui.Pump();
  driver.ClearLog();
  journal.Clear();
  port->Close();
  // No ending thread means no mask reset and no second purge; the notifications stay the same.
  EXPECT_EQ(Log(), (Lines{"Purge 0x3", "Close"}));
  EXPECT_EQ(journal.Entries(), kCloseNotifications);
}

TEST_F(PortTest, EventsAreReadOnlyAtOpen) {
  port->SetEvents({evRxChar, evRxFlag});
  port->Open();
  // The mask follows the set at the moment of Open: the later write of evRing shows up as 0x0100
  // only after the port is closed and opened again.
  EXPECT_EQ(Device().EventMask(), 0x0003u);
  port->SetEvents({evRing});
  EXPECT_EQ(Device().EventMask(), 0x0003u);
  port->Close();
  port->Open();
  EXPECT_EQ(Device().EventMask(), 0x0100u);
}

TEST_F(PortTest, WindowSyncOpensItsReceiverAndCloseReleasesIt) {
  port->SetSyncMethod(smWindowSync);
  port->Open();
  EXPECT_NE(port->SyncWindow(), nullptr);
  EXPECT_TRUE(port->EventThreadActive());
  port->Close();
  EXPECT_EQ(port->SyncWindow(), nullptr);
}

// Every failure of Open and Close: what the caller gets, what has fired and
// the state afterwards.
struct FailureRow {
  const char* name;
  std::function<void(PortTest&, sim::SimDriver&, TComPort&)> arrange;
  bool closeFirstOpen;  // the failure is in Close: open first
  int32_t code;         // EComPort code; 0 = a handler's std::runtime_error
  int32_t winCode;
  bool connectedAfter;
  bool deviceAfter;
  bool threadAfter;
  Lines notifications;  // after the arrange step
};

// Found by the test library through argument-dependent lookup, so a failing row is shown by its
// name instead of its raw bytes.
void PrintTo(const FailureRow& c, std::ostream* os) { *os << c.name; }

class FailureRows : public PortTest, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(FailureRows, LeaveTheDocumentedState) {
  const FailureRow& row = GetParam();
  // The opening comes before the arrange step, so an armed driver failure or a raising handler
  // meets Close and not this Open.
  if (row.closeFirstOpen) port->Open();
  journal.Clear();
  row.arrange(*this, driver, *port);
  bool raised = false;
  try {
    if (row.closeFirstOpen) {
      port->Close();
    } else {
      port->Open();
    }
  } catch (const EComPort& e) {
    raised = true;
    EXPECT_EQ(e.ErrorCode(), row.code);
    EXPECT_EQ(e.WinErrorCode(), row.winCode);
  } catch (const std::runtime_error& e) {
    raised = true;
    EXPECT_EQ(row.code, 0) << e.what();
    EXPECT_STREQ(e.what(), "handler");
  }
  EXPECT_TRUE(raised);
  EXPECT_EQ(port->Connected(), row.connectedAfter);
  EXPECT_EQ(port->DeviceHandle() != nullptr, row.deviceAfter);
  EXPECT_EQ(port->EventThreadActive(), row.threadAfter);
  EXPECT_EQ(port->EventThread() != nullptr, row.threadAfter);
  EXPECT_EQ(journal.Entries(), row.notifications);
  // Whatever the failure left, a clean close and a new open work.
  driver.ClearLog();
  // The handlers go first, because SetPort on a port that is still open closes and reopens it and
  // would run them again. The name moves to COM2 since one row leaves COM9 selected and another
  // keeps COM1 busy.
  port->SetOnBeforeOpen(nullptr);
  port->SetOnAfterOpen(nullptr);
  port->SetOnBeforeClose(nullptr);
  port->SetOnAfterClose(nullptr);
  port->SetOnCTSChange(nullptr);
  port->SetPort("COM2");
  port->Close();
  port->Open();
  EXPECT_TRUE(port->Connected());
}

void Throw(TObject*) { throw std::runtime_error("handler"); }

// In Open, a failure up to the timeouts leaves the port closed without device or thread, while one
// from AfterOpen on leaves it open and running. In Close, the port stays open until the purge has
// succeeded; a raising AfterClose finds the work done. A handler that raises replaces the
// journaling one, so its own entry is missing: BeforeOpenRaises expects an empty list.
const FailureRow kFailureRows[] = {
    {"BeforeOpenRaises",
     [](PortTest&, sim::SimDriver&, TComPort& p) { p.SetOnBeforeOpen(Throw); },
     false,
     0,
     0,
     false,
     false,
     false,
     {}},
    {"NoSuchPort",
     [](PortTest&, sim::SimDriver&, TComPort& p) { p.SetPort("COM9"); },
     false,
     1,
     sim::kNoSuchPort,
     false,
     false,
     false,
     {"BeforeOpen"}},
    {"PortBusy",
     [](PortTest&, sim::SimDriver& d, TComPort&) { d.SetBusy("COM1", true); },
     false,
     1,
     sim::kPortBusy,
     false,
     false,
     false,
     {"BeforeOpen"}},
    {"QueueSizesRefused",
     [](PortTest&, sim::SimDriver& d, TComPort&) { d.FailNext("SetupQueues", 87); },
     false,
     9,
     87,
     false,
     false,
     false,
     {"BeforeOpen"}},
    {"LineSettingsRefused",
     [](PortTest&, sim::SimDriver& d, TComPort&) { d.FailNext("SetLineSettings", 22); },
     false,
     7,
     22,
     false,
     false,
     false,
     {"BeforeOpen"}},
    {"TimeoutsRefused",
     [](PortTest&, sim::SimDriver& d, TComPort&) { d.FailNext("SetTimeouts", 31); },
     false,
     8,
     31,
     false,
     false,
     false,
     {"BeforeOpen"}},
    {"AfterOpenRaises",
     [](PortTest&, sim::SimDriver&, TComPort& p) { p.SetOnAfterOpen(Throw); },
     false,
     0,
     0,
     true,
     true,
     true,
     {"BeforeOpen"}},
    {"ModemStatusFails",
     [](PortTest&, sim::SimDriver& d, TComPort&) { d.FailNext("GetModemStatus", 5); },
     false,
     11,
     5,
     true,
     true,
     true,
     {"BeforeOpen", "AfterOpen"}},
    {"SignalHandlerRaisesInOpen",
     [](PortTest&, sim::SimDriver&, TComPort& p) {
       // CTS is the first signal reported, so its exception also keeps back DSR and RLSD and the
       // journal ends with AfterOpen.
       p.SetOnCTSChange([](TObject*, bool) { throw std::runtime_error("handler"); });
     },
     false,
     0,
     0,
     true,
     true,
     true,
     {"BeforeOpen", "AfterOpen"}},
    {"SignalHandlerRaisesInClose",
     [](PortTest&, sim::SimDriver&, TComPort& p) {
       // The signals are the first step of Close, so the list stays empty and device and thread
       // are untouched.
       p.SetOnCTSChange([](TObject*, bool) { throw std::runtime_error("handler"); });
     },
     true,
     0,
     0,
     true,
     true,
     true,
     {}},
    {"BeforeCloseRaises",
     [](PortTest&, sim::SimDriver&, TComPort& p) { p.SetOnBeforeClose(Throw); },
     true,
     0,
     0,
     true,
     true,
     true,
     {"CTS 0", "DSR 0", "RLSD 0"}},
    {"PurgeFails",
     [](PortTest&, sim::SimDriver& d, TComPort&) { d.FailNext("Purge", 6); },
     true,
     5,
     6,
     true,
     true,
     true,
     {"CTS 0", "DSR 0", "RLSD 0", "BeforeClose"}},
    {"AfterCloseRaises",
     [](PortTest&, sim::SimDriver&, TComPort& p) { p.SetOnAfterClose(Throw); },
     true,
     0,
     0,
     false,
     false,
     false,
     {"CTS 0", "DSR 0", "RLSD 0", "BeforeClose"}},
};

// The row names become part of the test names, so they have to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(OpenClose, FailureRows, ::testing::ValuesIn(kFailureRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortTest, RefusedSettingAtOpenReleasesTheDevice) {
  driver.FailNext("SetLineSettings", 22);
  EXPECT_THROW(port->Open(), EComPort);
  // Entry 2 of the default log is the line settings call. The timeouts are not tried after the
  // refusal, and the device already opened is closed before the error leaves Open.
  EXPECT_EQ(Log(), (Lines{"Open COM1", "SetupQueues 1024 1024", DefaultOpenLog()[2], "Close"}));
  EXPECT_TRUE(driver.DeviceOf("COM1")->Closed());
}

TEST_F(PortTest, MissingPortMessageCarriesTheOsCode) {
  port->SetPort("COM9");
  try {
    port->Open();
    FAIL();
  } catch (const EComPort& e) {
    EXPECT_STREQ(e.what(), "Unable to open com port (win error code: 2)");
  }
}

TEST_F(PortTest, AfterCloseQueuedBytesAreGone) {
  port->SetEvents({evRing});  // nothing reads the bytes
  port->Open();
  Device().Inject("unread");
  auto device = driver.DeviceOf("COM1");
  port->Close();
  EXPECT_EQ(device->QueuedBytes(), 0u);
}

TEST_F(PortTest, DestroyingAnOpenComponentClosesItWithItsNotifications) {
  port->Open();
  auto device = driver.DeviceOf("COM1");
  journal.Clear();
  driver.ClearLog();
  // The destructor runs the ordinary close, so the handlers are still called here and what they
  // use, such as the journal, has to outlive the component.
  port.reset();
  EXPECT_EQ(journal.Entries(), kCloseNotifications);
  EXPECT_EQ(Log(), kCloseLog);
  EXPECT_TRUE(device->Closed());
}

TEST_F(PortTest, DestructionAfterAFailedCloseStillReleasesEverything) {
  port->Open();
  auto device = driver.DeviceOf("COM1");
  // Failing on every call, not just the next, so a second attempt at the purge cannot succeed
  // either. The error must not leave the destructor; it turns up once in the exception display and
  // the device is closed all the same.
  driver.FailAlways("Purge", 6);
  port.reset();
  EXPECT_TRUE(device->Closed());
  EXPECT_EQ(ui.ExceptionMessages(), (Lines{"PurgeComm function failed (win error code: 6)"}));
}

TEST_F(PortTest, ANotificationThatClosesAgainDoesNotCloseTwice) {
  port->Open();
  port->SetOnBeforeClose([this](TObject*) {
    journal.Add("BeforeClose");
    // The inner call arrives while the outer one is under way and returns without effect. Were it
    // to start over, the signals would be journaled twice and this handler would call itself
    // without end.
    port->Close();
  });
  journal.Clear();
  port->Close();
  EXPECT_EQ(journal.Entries(), kCloseNotifications);
  EXPECT_FALSE(port->Connected());
}

TEST_F(PortTest, AnAfterCloseHandlerMayOpenAndCloseAgain) {
  int closes = 0;
  port->SetOnAfterClose([this, &closes](TObject*) {
    // The nested Close brings the handler in again with closes at 2, which skips the body; the
    // second Open then leaves the port connected. The outer Close must not touch the new device or
    // thread once this handler has run.
    if (++closes == 1) {
      port->Open();
      port->Close();  // the first close has finished its work: this one runs
      port->Open();
    }
  });
  port->Open();
  port->Close();
  EXPECT_EQ(closes, 2);
  EXPECT_TRUE(port->Connected());
  EXPECT_NE(port->EventThread(), nullptr);
  port->SetOnAfterClose(nullptr);  // `closes` ends with the test
}

TEST_F(PortTest, ClosingOffTheUIThreadJoinsTheEventThread) {
  port->Open();
  // The test's own thread waits in join and pumps nothing meanwhile, so Close has to end the event
  // thread without its help.
  std::thread closer([this] { port->Close(); });
  closer.join();
  EXPECT_FALSE(port->Connected());
  EXPECT_EQ(port->EventThread(), nullptr);
}

}  // namespace
}  // namespace cport
