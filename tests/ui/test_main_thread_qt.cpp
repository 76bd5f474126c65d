// The UI-thread services on Qt: hand-overs from worker threads, their
// errors, serving inside modal loops and while waiting, hidden receivers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/qt_test_support.h"
#include "ui/message_box.h"
#include "ui/qt/qt_main_thread.h"
#include "ui/qt/qt_message_box.h"

namespace {

using ui::qt::QtMainThread;
using ui::qt::testing::SpinUntil;
using ui::qt::testing::WhenModal;

// The thread that builds the fixture is the one googletest runs the test body on, so it plays the
// GUI thread throughout. Hand-overs run only when a test spins the event loop, waits with
// WaitServing or opens a modal box. A test therefore decides when queued work is served.
struct MainThreadFixture : ::testing::Test {
  std::vector<std::string> shown;  // what the exception display got
  // Declared after shown because the handler writes into it: members are destroyed in reverse
  // order, so the list still exists while mainThread is being torn down.
  QtMainThread mainThread{[this](std::exception_ptr error) { shown.push_back(ui::ExceptionMessage(error)); }};
  const std::thread::id gui = std::this_thread::get_id();

  // Waits (without serving anything) until `count` requests are queued.
  bool QueuedUntil(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Sleeping instead of spinning the event loop keeps the requests in the queue. The deadline
    // turns a request that never arrives into a failed assertion rather than a hang.
    while (mainThread.PendingRequests() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  static void CloseWithEscape(QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); }
};

TEST_F(MainThreadFixture, AHandOverRunsOnTheGuiThreadAndItsErrorComesBack) {
  std::thread::id ranOn;
  std::string error;
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    mainThread.Synchronize([&] { ranOn = std::this_thread::get_id(); });
    try {
      mainThread.Synchronize([] { throw std::runtime_error("ClearCommError function failed"); });
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    // Set last, after both hand-overs have returned. If the spin below ended earlier, the join
    // would block the very thread the worker is waiting for.
    finished = true;
  });
  EXPECT_TRUE(SpinUntil([&] { return finished.load(); }));
  worker.join();
  EXPECT_EQ(ranOn, gui);
  EXPECT_EQ(error, "ClearCommError function failed");
  EXPECT_TRUE(shown.empty());  // carried back, not shown
}

TEST_F(MainThreadFixture, HandOversAreServedInsideAModalMessageBox) {
  bool ranInsideBox = false;
  std::thread worker;
  // Must exist before the box is shown, since ShowMessageBox does not return until the callback
  // has closed the box.
  WhenModal driver([&](QWidget* box) {
    // Comparing with the active modal widget shows that the hand-over ran while this box was still
    // open, not after it closed.
    worker = std::thread([&] { mainThread.Synchronize([&] { ranInsideBox = QApplication::activeModalWidget() == box; }); });
    EXPECT_TRUE(SpinUntil([&] { return ranInsideBox; }));
    CloseWithEscape(box);
  });
  const auto answer = ui::qt::ShowMessageBox(ui::AppMessage(ui::MessageKind::Warning, "w", ui::MessageButtons::Ok));
  worker.join();
  EXPECT_TRUE(driver.Fired());
  EXPECT_TRUE(ranInsideBox);
  EXPECT_EQ(answer, ui::DialogResult::Ok);
}

TEST_F(MainThreadFixture, ARequestThatOpensANestedLoopDoesNotStarveTheOnesBehindIt) {
  std::atomic<bool> secondRan{false};
  bool secondRanInsideFirst = false;
  std::thread first([&] {
    mainThread.Synchronize([&] {
      WhenModal driver([&](QWidget* box) {
        // Only requests already queued when the box opened can run here.
        SpinUntil([&] { return secondRan.load(); });
        // Taken while the first hand-over is still running, so it is true only if the second was
        // served from the nested loop.
        secondRanInsideFirst = secondRan;
        CloseWithEscape(box);
      });
      ui::qt::ShowMessageBox(ui::AppMessage(ui::MessageKind::Confirmation, "?", ui::MessageButtons::YesNo));
    });
  });
  // Waiting for the first request before starting the second thread fixes their order: the one
  // that opens the box is at the front.
  ASSERT_TRUE(QueuedUntil(1));
  std::thread second([&] { mainThread.Synchronize([&] { secondRan = true; }); });
  ASSERT_TRUE(QueuedUntil(2));  // both wait before the GUI thread serves any
  std::atomic<bool> done{false};
  // The joins happen on a third thread because the GUI thread has to keep serving; joining there
  // would block the two hand-overs for good.
  std::thread watcher([&] {
    first.join();
    second.join();
    done = true;
  });
  EXPECT_TRUE(SpinUntil([&] { return done.load(); }));
  watcher.join();
  EXPECT_TRUE(secondRanInsideFirst);
}

TEST_F(MainThreadFixture, WaitServingServesHandOversButNoOtherEvents) {
  std::atomic<bool> done{false};
  int served = 0;
  bool postRan = false;
  // Queued before the worker starts, so it is already pending during the whole wait and would have
  // every chance to run if posts were served there.
  mainThread.Post([&] { postRan = true; });
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) mainThread.Synchronize([&] { ++served; });
    done = true;
    // The condition changes without a request being queued, so the waiter is woken explicitly, and
    // only after done is set, so that it finds the condition true when it looks again.
    mainThread.WakeWaiter();
  });
  // The classic stop: the GUI thread waits for a worker that waits for it.
  mainThread.WaitServing([&] { return done.load(); });
  worker.join();
  EXPECT_EQ(served, 3);
  EXPECT_FALSE(postRan);
  EXPECT_TRUE(SpinUntil([&] { return postRan; }));
}

TEST_F(MainThreadFixture, PostedWorkRunsLaterOnTheGuiThreadAndItsErrorIsShown) {
  std::thread::id ranOn;
  std::thread worker([&] {
    mainThread.Post([&] { ranOn = std::this_thread::get_id(); });
    mainThread.Post([] { throw std::runtime_error("Device has been disconnected"); });
  });
  // Post does not wait for its work, so the worker can finish although nothing has been served
  // yet.
  worker.join();
  // The failing post was queued second, so once its error is shown the first has run and ranOn is
  // set.
  EXPECT_TRUE(SpinUntil([&] { return !shown.empty(); }));
  EXPECT_EQ(ranOn, gui);
  EXPECT_EQ(shown, (std::vector<std::string>{"Device has been disconnected"}));
}

TEST_F(MainThreadFixture, ReplyReleasesTheSenderBeforeTheProcedureFinishes) {
  std::atomic<bool> senderReturned{false};
  bool inSendBefore = false, inSendAfter = true, sawSenderReturned = false;
  auto receiver = mainThread.CreateReceiver([&](const cport::WindowMessage& m, cport::MessageContext& context) {
    EXPECT_EQ(m.msg, 1025u);
    inSendBefore = context.InSendMessage();
    context.Reply(7);
    inSendAfter = context.InSendMessage();
    // The sender goes on while this procedure still runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!senderReturned && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // If Send returned only when the procedure ended, the loop above would run to its deadline and
    // this would stay false.
    sawSenderReturned = senderReturned;
    return intptr_t{99};  // ignored after the reply
  });
  intptr_t result = 0;
  std::thread worker([&] {
    result = receiver->Send({1025, 0x0100, 0});
    senderReturned = true;
  });
  EXPECT_TRUE(SpinUntil([&] { return senderReturned.load(); }));
  worker.join();
  EXPECT_TRUE(inSendBefore);
  EXPECT_FALSE(inSendAfter);
  EXPECT_TRUE(sawSenderReturned);
  EXPECT_EQ(result, 7);
}

TEST_F(MainThreadFixture, ASendWithoutReplyGetsTheProceduresResult) {
  auto receiver = mainThread.CreateReceiver(
      [&](const cport::WindowMessage& m, cport::MessageContext& context) -> intptr_t {
        // The same message gives 0x20 to the worker, whose Send is waiting, and -1 to the GUI
        // thread, which calls the procedure directly.
        return context.InSendMessage() ? static_cast<intptr_t>(m.wParam) : -1;
      });
  intptr_t fromWorker = 0;
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    fromWorker = receiver->Send({1025, 0x20, 0});
    finished = true;
  });
  EXPECT_TRUE(SpinUntil([&] { return finished.load(); }));
  worker.join();
  EXPECT_EQ(fromWorker, 0x20);
  EXPECT_EQ(receiver->Send({1025, 0x20, 0}), -1);  // from the GUI thread: at once, not "in send"
}

TEST_F(MainThreadFixture, SentMessagesAreServedWhileWaiting) {
  std::atomic<bool> done{false};
  int received = 0;
  auto receiver = mainThread.CreateReceiver([&](const cport::WindowMessage&, cport::MessageContext& context) {
    // The reply may let the worker set done before the count goes up. The total still holds,
    // because the GUI thread finishes this procedure before it can test the wait condition again.
    context.Reply(0);
    ++received;
    return intptr_t{0};
  });
  std::thread worker([&] {
    receiver->Send({1025, 1, 0});
    receiver->Send({1025, 1, 0});
    done = true;
    mainThread.WakeWaiter();
  });
  mainThread.WaitServing([&] { return done.load(); });
  worker.join();
  EXPECT_EQ(received, 2);
}

TEST_F(MainThreadFixture, DestroyingAReceiverReleasesAWaitingSenderWithZero) {
  auto receiver = mainThread.CreateReceiver([](const cport::WindowMessage&, cport::MessageContext&) {
    ADD_FAILURE() << "a destroyed receiver must not run";
    return intptr_t{5};
  });
  intptr_t result = -1;
  std::thread worker([&] { result = receiver->Send({1025, 1, 0}); });
  ASSERT_TRUE(QueuedUntil(1));
  receiver.reset();
  worker.join();
  // Zero differs from both the initial -1 and the procedure's 5, so it can only have come from the
  // release.
  EXPECT_EQ(result, 0);
  SpinUntil([] { return false; }, std::chrono::milliseconds(20));  // the stale announcement finds nothing
}

// Works without the fixture because the test itself destroys the object while a worker is blocked
// in it.
TEST(QtMainThread, DestroyingItFailsAHandOverThatStillWaits) {
  auto mainThread = std::make_unique<QtMainThread>([](std::exception_ptr) {});
  std::string error;
  std::thread worker([&] {
    try {
      mainThread->Synchronize([] { ADD_FAILURE() << "must not run"; });
    } catch (const std::exception& e) {
      error = e.what();
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (mainThread->PendingRequests() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  mainThread.reset();
  worker.join();
  // Only the presence of a message is checked, not its wording; an empty string would mean
  // Synchronize returned without throwing.
  EXPECT_FALSE(error.empty());
}

}  // namespace
