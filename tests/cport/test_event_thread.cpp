// The event thread and the delivery of its batches: the mask conversion, the
// order of a batch, the three ways of delivery, errors, ending the thread,
// and what handlers may ask for inside a delivery.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "cport/com_thread.h"
#include "tests/cport/support/port_fixture.h"

namespace cport {

// A sync method by its name (the type is a byte, which would print as a
// character). Beside the type, so that the test framework finds it.
static void PrintTo(TSyncMethod method, std::ostream* os) {
  *os << (method == smThreadSync ? "ThreadSync" : method == smWindowSync ? "WindowSync" : "None");
}

namespace {

using testing::Journal;
using testing::PortTest;
using testing::RecordingMainThread;
using testing::WaitUntil;
using Lines = std::vector<std::string>;

// What a close adds to the journal when no batch is waiting: the three modem signals reported as
// off, then the pair around the close itself. Tests that expect a full close compare against it,
// and a hang-up through Event2 is recognised by its absence.
const Lines kCloseNotifications = {"CTS 0", "DSR 0", "RLSD 0", "BeforeClose", "AfterClose"};

TEST(EventMask, ConvertsFlagByFlag) {
  // The flags skip 0x0200, so events and flags are not the same bits shifted. The lower nine
  // events fill 0x01FF and the other three give 0x0400, 0x0800 and 0x1000, which makes 0x1DFF. On
  // the next line the ten lowest event bits become 0x01FF + 0x0400 = 0x05FF.
  EXPECT_EQ(EventsToMask(kAllComEvents), 0x1DFFu);
  EXPECT_EQ(EventsToMask(TComEvents::FromWord(0x03FF)), 0x05FFu);
  EXPECT_EQ(EventsToMask({}), 0u);
  EXPECT_EQ(EventsToMask(TComEvents::FromWord(0xF000)), 0u);  // bits 12 to 15 have no flag
  const std::pair<TComEvent, uint32_t> pairs[] = {
      {evRxChar, 0x0001}, {evTxEmpty, 0x0004},  {evRxFlag, 0x0002}, {evRing, 0x0100},
      {evBreak, 0x0040},  {evCTS, 0x0008},      {evDSR, 0x0010},    {evError, 0x0080},
      {evRLSD, 0x0020},   {evRx80Full, 0x0400}, {evEvent1, 0x0800}, {evEvent2, 0x1000},
  };
  for (auto [event, flag] : pairs) {
    EXPECT_EQ(EventsToMask({event}), flag) << int(event);
    EXPECT_EQ(MaskToEvents(flag), TComEvents({event})) << int(event);
  }
  EXPECT_TRUE(MaskToEvents(0x0200).Empty());       // kEvPerr has no event
  EXPECT_TRUE(MaskToEvents(0xFFFFE000u).Empty());  // nor has anything above kEvEvent2
  // Tries each of the 4096 sets of the twelve events, so a flag that leaks into another event in
  // some combination shows up here even if the single-flag checks above pass.
  for (uint16_t x = 0; x <= 0x0FFF; ++x) {
    ASSERT_EQ(MaskToEvents(EventsToMask(TComEvents::FromWord(x))).ToWord(), x);
  }
}

// Fixture for tests that raise batches by hand. The event thread produces a batch, and unless the
// sync method is smNone the handlers run while the test pumps, so a test waits for a journal entry
// instead of sleeping.
class EventThreadTest : public PortTest {
 protected:
  // Waits until the journal holds `entry`.
  void PumpUntilEntry(const std::string& entry) {
    // The entry must match whole: "Ring" does not match "Ring open". An entry left over from an
    // earlier batch would also satisfy the wait, so clear the journal before waiting for the same
    // text again.
    PumpUntil(
        [&] {
          for (const auto& e : journal.Entries())
            if (e == entry) return true;
          return false;
        },
        entry.c_str());
  }
  // Opens with `events` as the mask, so nothing but RaiseEvents wakes the thread.
  void OpenQuiet(TComEvents events = {evRing}) {
    // The mask is set before Open, and the journal is cleared after it so that the notifications
    // of opening do not count. With this mask, injected bytes queue up without a batch, while
    // RaiseEvents still delivers flags outside the mask.
    port->SetEvents(events);
    port->Open();
    journal.Clear();
  }
};

TEST_F(EventThreadTest, ABatchIsProcessedInTheFixedOrder) {
  OpenQuiet();
  port->SetEventChar('c');
  sim::SimDevice& device = Device();
  device.Inject("abc");
  device.SetModemStatus(kMsCtsOn);
  device.AddLineErrors(kCeFrame | kCeOverrun);
  // Raises the twelve flags as one batch. Event2 is processed last, so once its entry is there the
  // rest of the batch has been journalled too. The error value 0x05 is the frame flag 0x01 plus
  // the overrun flag 0x04.
  device.RaiseEvents(0x1DFF);
  PumpUntilEntry("Event2");
  EXPECT_EQ(journal.Entries(),
            (Lines{"Error 0x05", "RxChar 3", "TxEmpty", "Break", "Ring", "CTS 1", "DSR 0", "RxFlag",
                   "RLSD 0", "Rx80Full", "Event1", "Event2"}));
}

TEST_F(EventThreadTest, TheLineErrorsOfABatchAreReadBeforeTheQueueCount) {
  OpenQuiet();
  Device().Inject("x");
  Device().AddLineErrors(kCeBreak);
  driver.ClearLog();
  // The driver call that reports the queue count also hands out and clears the line errors. If the
  // count were read first, the break would be gone by the time OnError looks for it. The two
  // ClearError entries are these two reads, in that order.
  Device().RaiseEvents(kEvRxChar | kEvErr);
  PumpUntilEntry("RxChar 1");
  EXPECT_EQ(journal.Entries(), (Lines{"Error 0x08", "RxChar 1"}));
  EXPECT_EQ(driver.Log(), (Lines{"ClearError", "ClearError"}));
}

TEST_F(EventThreadTest, ReceivedCharactersWithAnEmptyQueueFireNothing) {
  OpenQuiet();
  // Event1 serves as an end mark: it is processed after RxChar, so when its entry arrives, an
  // RxChar with a count of 0 would already be in the journal.
  Device().RaiseEvents(kEvRxChar | kEvEvent1);
  PumpUntilEntry("Event1");
  EXPECT_EQ(journal.Entries(), (Lines{"Event1"}));
}

// Runs each set of driver flags through a batch of its own and checks the value OnError gets.
// Parity errors count only while the parity check is on, so 0xFFFF without the check gives 0xff
// less 0x02, which is 0xfd.
TEST_F(EventThreadTest, LineErrorsReported) {
  struct Case {
    uint32_t flags;
    bool check;
    const char* expected;  // null: OnError does not fire
  };
  const Case cases[] = {
      {kCeRxParity, false, nullptr},
      {kCeRxParity, true, "Error 0x02"},
      {kCeFrame, false, "Error 0x01"},
      {kCeOverrun, false, "Error 0x04"},
      {kCeBreak, false, "Error 0x08"},
      {kCeIoe, false, "Error 0x10"},
      {kCeMode, false, "Error 0x20"},
      {kCeRxOver, false, "Error 0x40"},
      {kCeTxFull, false, "Error 0x80"},
      {0x0020 | 0x0040 | 0x0200, false, nullptr},  // flags without a line error
      {0xFFFF, false, "Error 0xfd"},
  };
  OpenQuiet();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    port->Parity().SetCheck(c.check);
    journal.Clear();
    // The flags are added to those the device still holds. The cases can share one open port
    // because each batch reads and thereby clears its own; a frame error left behind would turn
    // the next 0x04 into 0x05.
    Device().AddLineErrors(c.flags);
    Device().RaiseEvents(kEvErr | kEvEvent1);
    PumpUntilEntry("Event1");
    const Lines expected = c.expected ? Lines{c.expected, "Event1"} : Lines{"Event1"};
    EXPECT_EQ(journal.Entries(), expected);
  }
}

TEST_F(EventThreadTest, AReceivedByteIsReportedAndCanBeRead) {
  port->SetOnRxChar([this](TObject* sender, int32_t count) {
    EXPECT_EQ(sender, port.get());
    char buffer[16];
    // Reading exactly the reported count empties the queue, so the second batch reports 1 for "!"
    // and not 6.
    const int32_t n = port->Read(buffer, count);
    journal.Add("Read " + std::string(buffer, static_cast<size_t>(n)));
  });
  port->Open();
  Device().Inject("hello");
  PumpUntilEntry("Read hello");
  Device().Inject("!");
  PumpUntilEntry("Read !");
}

// Covers the two methods where an exception from a handler ends the event thread. With
// smWindowSync the error is shown and delivery goes on, which
// AHandlerErrorIsShownAndDeliveryGoesOn checks.
class ThrowingHandler : public EventThreadTest,
                        public ::testing::WithParamInterface<TSyncMethod> {};

TEST_P(ThrowingHandler, EndsDeliverySilentlyAndALaterCloseWorks) {
  port->SetSyncMethod(GetParam());
  std::atomic<int> calls{0};
  port->SetOnRxChar([&calls](TObject*, int32_t) {
    ++calls;
    throw std::runtime_error("handler failed");
  });
  port->Open();
  auto device = driver.DeviceOf("COM1");
  device->Inject("ab");
  // The thread object stays with the port after the thread has run to its end; the port stays
  // connected and the later Close releases it.
  PumpUntil([&] { return port->EventThread()->Finished(); }, "the thread's end");
  EXPECT_EQ(calls.load(), 1);
  EXPECT_TRUE(port->Connected());
  EXPECT_TRUE(ui.ExceptionMessages().empty());
  device->Inject("cd");
  // Gives a hand-over the chance to run if there were one. The count staying at 1 shows that the
  // new bytes caused no further delivery.
  ui.Pump();
  EXPECT_EQ(calls.load(), 1);
  char buffer[8];
  // The throwing handler read nothing, so "ab" is still queued in front of "cd": 4 bytes.
  EXPECT_EQ(port->Read(buffer, 8), 4);  // the port can still be read
  // The mask and queues were left as they were; the close has nothing to wait for.
  EXPECT_EQ(device->EventMask(), 0x1DFFu);
  driver.ClearLog();
  journal.Clear();
  port->Close();
  EXPECT_FALSE(port->Connected());
  EXPECT_EQ(Log(), (Lines{"Purge 0x3", "Close"}));
  EXPECT_EQ(journal.Entries(), kCloseNotifications);
}

INSTANTIATE_TEST_SUITE_P(ThreadSyncAndNone, ThrowingHandler,
                         ::testing::Values(smThreadSync, smNone),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

TEST_F(EventThreadTest, CloseWhileABatchWaitsInAHandOverRunsItFirst) {
  port->SetOnRxChar([this](TObject*, int32_t count) {
    journal.Add("RxChar " + std::to_string(count) + (port->Connected() ? " connected" : " closed"));
  });
  port->Open();
  journal.Clear();
  Device().Inject("xyz");
  // Nothing has pumped yet, so one pending request means the event thread is blocked in its
  // hand-over, waiting for this thread.
  ASSERT_TRUE(WaitUntil([&] { return ui.PendingRequests() == 1; }));
  // Close has to run the waiting batch itself before it can wait for the event thread; otherwise
  // each thread would wait for the other. The batch therefore lands between BeforeClose and
  // AfterClose, and its handler still sees a connected port.
  port->Close();
  EXPECT_EQ(journal.Entries(),
            (Lines{"CTS 0", "DSR 0", "RLSD 0", "BeforeClose", "RxChar 3 connected", "AfterClose"}));
  EXPECT_EQ(ui.PendingRequests(), 0u);
}

TEST_F(EventThreadTest, NoSyncRunsTheHandlersOnTheEventThread) {
  port->SetSyncMethod(smNone);
  std::atomic<bool> onEventThread{false};
  std::atomic<bool> ran{false};
  const auto uiThread = std::this_thread::get_id();
  port->SetOnRing([&](TObject*) {
    // Stored before `ran`, so that a test thread that sees `ran` set also sees the result of this
    // comparison.
    onEventThread = std::this_thread::get_id() != uiThread;
    ran = true;
  });
  port->Open();
  Device().RaiseEvents(kEvRing);
  ASSERT_TRUE(WaitUntil([&] { return ran.load(); }));  // nobody pumps
  EXPECT_TRUE(onEventThread.load());
}

TEST_F(EventThreadTest, ADroppedWaitDeliversNothingAndTheThreadWaitsAgain) {
  OpenQuiet({evRxChar});
  sim::SimDevice& device = Device();
  driver.FailNext("WaitEvent", 31);
  device.Inject("ab");
  // Two wait calls with one in progress show that the thread went back to waiting after the failed
  // wait, without ending and without calling in a loop.
  ASSERT_TRUE(
      WaitUntil([&] { return device.WaitEventCalls() == 2 && device.WaitsInProgress() == 1; }));
  ui.Pump();
  EXPECT_TRUE(journal.Entries().empty());
  // The failed wait lost the event for "ab" but not the bytes. The next event reports the whole
  // queue: 2 + 1 = 3.
  device.Inject("c");
  PumpUntilEntry("RxChar 3");
}

TEST_F(EventThreadTest, Event2ClosesTheDeviceWithoutTheCloseSequence) {
  port->Open();
  auto device = driver.DeviceOf("COM1");
  journal.Clear();
  // Event2 is treated as a hang-up: the device is closed from within the delivery, and neither the
  // modem signals nor BeforeClose and AfterClose are reported.
  device->RaiseEvents(kEvEvent2);
  PumpUntilEntry("Event2");
  EXPECT_EQ(journal.Entries(), (Lines{"Event2"}));
  EXPECT_FALSE(port->Connected());
  EXPECT_EQ(port->DeviceHandle(), nullptr);
  EXPECT_TRUE(device->Closed());
  // The thread is still there; its next wait fails at once and ends it,
  // without spinning and without a batch.
  ASSERT_NE(port->EventThread(), nullptr);
  PumpUntil([&] { return port->EventThread()->Finished(); }, "the thread's end");
  // One wait brought the Event2 batch and the second failed on the closed device. A higher count
  // would mean that the thread kept retrying.
  EXPECT_EQ(device->WaitEventCalls(), 2);
  port->Close();  // not connected: nothing
  EXPECT_EQ(journal.Entries(), (Lines{"Event2"}));
  // A new Open releases the old thread before it starts its own.
  port->Open();
  EXPECT_TRUE(port->Connected());
  // `device` is still the one that hung up. Its count stays at 2 because the new thread waits on
  // the newly opened device, which Device() returns.
  EXPECT_EQ(device->WaitEventCalls(), 2);
  Device().Inject("new");
  PumpUntilEntry("RxChar 3");
}

TEST_F(EventThreadTest, AThreadEndedByAHangUpIsReleasedByTheDestructor) {
  port->Open();
  auto device = driver.DeviceOf("COM1");
  device->RaiseEvents(kEvEvent2);
  PumpUntilEntry("Event2");
  PumpUntil([&] { return port->EventThread()->Finished(); }, "the thread's end");
  port.reset();  // joins the finished thread; nothing fires
  EXPECT_EQ(journal.Entries().back(), "Event2");
}

// --- smWindowSync -------------------------------------------------------------------

class WindowSyncTest : public EventThreadTest {
 protected:
  // Replaces the fixture's port with one whose main thread is `recording`, which passes work on to
  // `ui` and writes the messages into `messages`. The handlers must be recorded anew, as they
  // belong to the port. `messages` is declared before `recording`, which takes it in its
  // constructor.
  WindowSyncTest() : recording(ui, messages) {
    port = std::make_unique<TComPort>(nullptr, &driver, &recording);
    testing::RecordAll(*port, journal);
    port->SetSyncMethod(smWindowSync);
  }
  // The port is a member of the base class and would outlive the members of this class, so it has
  // to go first.
  ~WindowSyncTest() override { port.reset(); }  // it uses `recording`
  Journal messages;
  RecordingMainThread recording;
};

// Checks that a batch is split into one message per event, in the fixed order of processing, with
// the driver flag as the parameter. A message is sent even where no handler fires afterwards, such
// as RxChar with an empty queue.
TEST_F(WindowSyncTest, OneMessagePerEventWithItsDriverFlag) {
  struct Case {
    uint32_t mask;
    Lines messages;
  };
  const Case cases[] = {
      {kEvRing, {"1025 0x0100"}},
      {kEvRlsd, {"1025 0x0020"}},
      {kEvErr | kEvRxChar | kEvCts | kEvEvent1,
       {"1025 0x0080", "1025 0x0001", "1025 0x0008", "1025 0x0800"}},
  };
  OpenQuiet();
  for (const Case& c : cases) {
    messages.Clear();
    journal.Clear();
    Device().RaiseEvents(c.mask);
    // The message count alone is not enough: a message can be recorded before its handler has run.
    // No pending request means that it has been served as well.
    PumpUntil([&] { return messages.Size() >= c.messages.size() && ui.PendingRequests() == 0; },
              "messages");
    EXPECT_EQ(messages.Entries(), c.messages);
  }
  EXPECT_EQ(journal.Entries(),
            (Lines{"CTS 0", "Event1"}));  // the last batch; empty queue, no errors
}

TEST_F(WindowSyncTest, MessagesThatSelectNothingDoNothing) {
  OpenQuiet();
  Device().Inject("abc");
  driver.ClearLog();
  // A flag without an event, no flag, and a bit above the last event. The empty driver log further
  // down shows that such a message does not even query the device.
  for (uintptr_t wParam : {uintptr_t{0x0200}, uintptr_t{0}, uintptr_t{0x2000}}) {
    EXPECT_EQ(port->SyncWindow()->Send(WindowMessage{kSyncMessage, wParam, 0}), 0);
  }
  EXPECT_EQ(port->SyncWindow()->Send(WindowMessage{1024, kEvRxChar, 0}), 0);
  EXPECT_TRUE(journal.Entries().empty());
  EXPECT_TRUE(driver.Log().empty());
  // The counter-check: the same receiver, with the right message number and a valid flag, does
  // fire. The silence before it is therefore due to the messages and not to a dead receiver.
  EXPECT_EQ(port->SyncWindow()->Send(WindowMessage{kSyncMessage, kEvRxChar, 0}), 0);
  EXPECT_EQ(journal.Entries(), (Lines{"RxChar 3"}));
}

TEST_F(WindowSyncTest, AMessageWhileNotConnectedDoesNothing) {
  OpenQuiet();
  Device().Inject("abc");
  Device().RaiseEvents(kEvEvent2);  // closes the device, keeps the receiver
  PumpUntilEntry("Event2");
  ASSERT_NE(port->SyncWindow(), nullptr);
  journal.Clear();
  EXPECT_EQ(port->SyncWindow()->Send(WindowMessage{kSyncMessage, kEvRxChar, 0}), 0);
  EXPECT_TRUE(journal.Entries().empty());

  // The second half calls SyncWindowProc directly on a port that was never opened. The context
  // says that no sender is waiting, so the reply has nothing to do.
  struct FakeContext : MessageContext {
    bool InSendMessage() const override { return false; }
    void Reply(intptr_t) override {}
  } context;
  TComPort closed(nullptr, &driver, &ui);
  testing::RecordAll(closed, journal);
  EXPECT_EQ(closed.SyncWindowProc(WindowMessage{kSyncMessage, kEvRing, 0}, context), 0);
  EXPECT_TRUE(journal.Entries().empty());
}

TEST_F(WindowSyncTest, TheReceiverRepliesBeforeItProcesses) {
  std::atomic<bool> threadWentOn{false};
  port->SetOnRing([&](TObject*) {
    // The event thread is released already: it can take the next wait.
    threadWentOn = WaitUntil([&] { return Device().WaitsInProgress() == 1; });
  });
  OpenQuiet();
  Device().RaiseEvents(kEvRing);
  PumpUntil([&] { return messages.Size() == 1 && ui.PendingRequests() == 0; }, "the message");
  EXPECT_TRUE(threadWentOn.load());
}

TEST_F(WindowSyncTest, AHandlerErrorIsShownAndDeliveryGoesOn) {
  int rings = 0;
  port->SetOnRing([&](TObject*) {
    // Only the first ring throws. The message shown holds the driver's error code 5, and the
    // second ring proves that the event thread survived.
    if (++rings == 1) throw EComPort(CError_ReadFailed, 5);
  });
  OpenQuiet();
  Device().RaiseEvents(kEvRing);
  PumpUntil([&] { return rings == 1 && !ui.ExceptionMessages().empty(); }, "the first ring");
  Device().RaiseEvents(kEvRing);
  PumpUntil([&] { return rings == 2; }, "the second ring");
  EXPECT_EQ(ui.ExceptionMessages(), (Lines{"ReadFile function failed (win error code: 5)"}));
  EXPECT_TRUE(port->Connected());
}

TEST_F(WindowSyncTest, AHandlerMayCloseThePort) {
  // The event thread already has its reply and does not depend on this handler, so Close can end
  // it from here. Unlike a hang-up, this close also drops the receiver and the thread object and
  // fires the notifications.
  port->SetOnRing([this](TObject*) { port->Close(); });
  OpenQuiet();
  Device().RaiseEvents(kEvRing);
  PumpUntil([&] { return !port->Connected(); }, "the close");
  EXPECT_EQ(port->SyncWindow(), nullptr);
  EXPECT_EQ(port->EventThread(), nullptr);
  EXPECT_EQ(journal.Entries(), kCloseNotifications);
}

// --- what a handler asks for inside a delivery --------------------------------------------------

struct DeferredCase {
  const char* name;
  TSyncMethod sync;
  std::function<void(TComPort&)> request;
  bool connectedAfter;
  const char* portAfter;
};

void PrintTo(const DeferredCase& c, std::ostream* os) { *os << c.name; }

class DeferredRequests : public EventThreadTest,
                         public ::testing::WithParamInterface<DeferredCase> {};

TEST_P(DeferredRequests, RunOnceTheDeliveryHasReturned) {
  const DeferredCase& c = GetParam();
  port->SetSyncMethod(c.sync);
  std::atomic<bool> handled{false};
  port->SetOnRing([&](TObject*) {
    // With these two sync methods the event thread cannot go on until the handler returns, so a
    // request that waited for the thread here would deadlock. It is noted and carried out later.
    c.request(*port);
    // Nothing has happened yet: the close would wait for this very delivery.
    journal.Add(std::string("Ring ") + (port->Connected() ? "open" : "closed"));
    handled = true;
  });
  OpenQuiet();
  Device().RaiseEvents(kEvRing);
  // Every request ends in the close that the delivery's end posts; the
  // handler's own end comes before it, so waiting for that alone races the
  // post.
  PumpUntilEntry("AfterClose");
  // AfterClose marks only the close. Another pump serves what is still posted, so that a reopen is
  // not missed by the checks below.
  ui.Pump();
  EXPECT_TRUE(handled.load());
  EXPECT_EQ(journal.Entries().front(), "Ring open");
  EXPECT_EQ(port->Connected(), c.connectedAfter);
  EXPECT_EQ(port->Port(), c.portAfter);
  if (c.connectedAfter) {
    // The port works after the reopen.
    journal.Clear();
    Device().RaiseEvents(kEvEvent1);
    PumpUntilEntry("Event1");
  }
}

// Requests made in one handler combine. A port change alone closes and reopens on the new port,
// and Open after Close reopens as well. A Close next to a port change, in either order, leaves the
// port closed but keeps the new name.
const DeferredCase kDeferredCases[] = {
    {"CloseThreadSync", smThreadSync, [](TComPort& p) { p.Close(); }, false, "COM1"},
    {"CloseNoSync", smNone, [](TComPort& p) { p.Close(); }, false, "COM1"},
    {"ConnectedFalse", smThreadSync, [](TComPort& p) { p.SetConnected(false); }, false, "COM1"},
    {"PortChange", smThreadSync, [](TComPort& p) { p.SetPort("COM2"); }, true, "COM2"},
    {"PortChangeNoSync", smNone, [](TComPort& p) { p.SetPort("COM2"); }, true, "COM2"},
    {"CloseThenOpen", smThreadSync,
     [](TComPort& p) {
       p.Close();
       p.Open();
     },
     true, "COM1"},
    {"CloseThenPortChange", smThreadSync,
     [](TComPort& p) {
       p.Close();
       p.SetPort("COM2");
     },
     false, "COM2"},
    {"PortChangeThenClose", smThreadSync,
     [](TComPort& p) {
       p.SetPort("COM2");
       p.Close();
     },
     false, "COM2"},
};

INSTANTIATE_TEST_SUITE_P(Handlers, DeferredRequests, ::testing::ValuesIn(kDeferredCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventThreadTest, ADeferredCloseFiresTheCloseNotificationsAfterTheHandler) {
  port->SetOnRxChar([this](TObject*, int32_t count) {
    journal.Add("RxChar " + std::to_string(count));
    port->Close();
  });
  port->Open();
  journal.Clear();
  Device().Inject("abc");
  PumpUntil([&] { return !port->Connected(); }, "the close");
  // RxChar stands before the close notifications because the close began only after the handler.
  // When Close is called from outside while a batch waits, RxChar comes after BeforeClose instead.
  EXPECT_EQ(journal.Entries(),
            (Lines{"RxChar 3", "CTS 0", "DSR 0", "RLSD 0", "BeforeClose", "AfterClose"}));
}

TEST_F(EventThreadTest, ACloseAskedForInsideANestedLoopOfAHandlerIsStillDeferred) {
  // A handler that shows a modal box: the box's loop serves posts meanwhile.
  port->SetOnRxChar([this](TObject*, int32_t) {
    port->Close();
    // If Close had posted its work at once, this nested pump would run it in the middle of the
    // delivery it has to wait for. The post is made when the delivery ends, so the port is still
    // open here.
    ui.Pump();
    journal.Add(std::string("after box ") + (port->Connected() ? "open" : "closed"));
  });
  port->Open();
  journal.Clear();
  Device().Inject("abc");
  PumpUntil([&] { return !port->Connected(); }, "the close");
  EXPECT_EQ(journal.Entries().front(), "after box open");
}

TEST_F(EventThreadTest, DestroyingTheComponentInsideAHandlerDoesNotDeadlock) {
  std::atomic<bool> destroyed{false};
  port->SetOnRxChar([this, &destroyed](TObject*, int32_t) {
    // The closure dies with the component: take what it needs first.
    std::unique_ptr<TComPort>* owner = &port;
    std::atomic<bool>* flag = &destroyed;
    // The destructor closes at once, without deferring, and so fires the close notifications. It
    // cannot join the event thread, which is waiting for this handler to return; the thread is
    // retired and released by a post. After this call only the two local pointers may be used, not
    // the captures.
    owner->reset();
    flag->store(true);
  });
  port->Open();
  auto device = driver.DeviceOf("COM1");
  journal.Clear();
  device->Inject("abc");
  PumpUntil([&] { return destroyed.load(); }, "the destruction");
  EXPECT_EQ(journal.Entries(), kCloseNotifications);
  EXPECT_TRUE(device->Closed());
  // The retired thread is released from the event loop.
  PumpUntil([&] { return ui.PendingPosts() == 0; }, "the release");
}

TEST_F(EventThreadTest, DestroyingTheComponentOnItsOwnEventThreadDoesNotDeadlock) {
  port->SetSyncMethod(smNone);
  std::atomic<bool> destroyed{false};
  port->SetOnRing([this, &destroyed](TObject*) {
    std::unique_ptr<TComPort>* owner = &port;
    std::atomic<bool>* flag = &destroyed;
    // Here the destructor runs on the event thread itself, and a thread cannot join itself, so the
    // release again goes through a post to the event loop.
    owner->reset();
    flag->store(true);
  });
  port->Open();
  auto device = driver.DeviceOf("COM1");
  device->RaiseEvents(kEvRing);
  // `destroyed` is set after the destructor has returned, so a post it made is already counted
  // when the second condition is tested.
  PumpUntil([&] { return destroyed.load() && ui.PendingPosts() == 0; }, "the destruction");
  EXPECT_TRUE(device->Closed());
}

}  // namespace
}  // namespace cport
