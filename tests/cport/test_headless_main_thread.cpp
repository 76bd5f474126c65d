// The headless UI-thread services the component tests run on.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "tests/cport/support/port_fixture.h"
#include "ui/headless/headless_main_thread.h"

namespace {

using cport::MessageContext;
using cport::WindowMessage;
using cport::testing::WaitUntil;
using ui::headless::HeadlessMainThread;

TEST(HeadlessMainThread, AHandOverRunsOnTheUIThreadWhenItPumpsAndCarriesItsErrorBack) {
  HeadlessMainThread ui;
  EXPECT_TRUE(ui.IsMainThread());
  std::thread::id ranOn;
  std::atomic<bool> returned{false};
  std::string error;
  std::thread worker([&] {
    EXPECT_FALSE(ui.IsMainThread());
    ui.Synchronize([&] { ranOn = std::this_thread::get_id(); });
    try {
      ui.Synchronize([] { throw std::runtime_error("inside"); });
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    returned = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return ui.PendingRequests() == 1; }));
  EXPECT_FALSE(returned.load());  // nothing runs until the UI thread serves
  EXPECT_TRUE(ui.PumpUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(error, "inside");
  EXPECT_TRUE(ui.ExceptionMessages().empty());  // carried back, not shown
}

TEST(HeadlessMainThread, OnTheUIThreadAHandOverAndAMessageRunAtOnce) {
  HeadlessMainThread ui;
  bool ran = false;
  ui.Synchronize([&] { ran = true; });
  EXPECT_TRUE(ran);
  bool inSend = true;
  auto receiver = ui.CreateReceiver([&](const WindowMessage& m, MessageContext& c) -> intptr_t {
    inSend = c.InSendMessage();
    return static_cast<intptr_t>(m.wParam) * 2;
  });
  EXPECT_EQ(receiver->Send(WindowMessage{1025, 21, 0}), 42);
  EXPECT_FALSE(inSend);
}

TEST(HeadlessMainThread, AReplyReleasesTheSenderBeforeTheProcedureEnds) {
  HeadlessMainThread ui;
  std::atomic<bool> senderReleased{false};
  bool sawRelease = false;
  bool inSendBefore = false, inSendAfter = true;
  auto receiver = ui.CreateReceiver([&](const WindowMessage&, MessageContext& c) -> intptr_t {
    inSendBefore = c.InSendMessage();
    c.Reply(7);
    c.Reply(8);  // ignored
    inSendAfter = c.InSendMessage();
    sawRelease = WaitUntil([&] { return senderReleased.load(); });
    return 9;
  });
  intptr_t result = 0;
  std::thread sender([&] {
    result = receiver->Send(WindowMessage{1025, 1, 0});
    senderReleased = true;
  });
  EXPECT_TRUE(ui.PumpUntil([&] { return senderReleased.load(); }));
  sender.join();
  EXPECT_TRUE(inSendBefore);
  EXPECT_FALSE(inSendAfter);
  EXPECT_TRUE(sawRelease);
  EXPECT_EQ(result, 7);
}

TEST(HeadlessMainThread, WithoutAReplyTheSenderGetsTheProceduresResult) {
  HeadlessMainThread ui;
  auto receiver = ui.CreateReceiver([](const WindowMessage&, MessageContext&) -> intptr_t { return 5; });
  intptr_t result = 0;
  std::thread sender([&] { result = receiver->Send(WindowMessage{1, 0, 0}); });
  ASSERT_TRUE(WaitUntil([&] { return ui.PendingRequests() == 1; }));
  ui.Pump();
  sender.join();
  EXPECT_EQ(result, 5);
}

TEST(HeadlessMainThread, WaitServingServesHandOversAndMessagesButNotPosts) {
  HeadlessMainThread ui;
  bool posted = false;
  ui.Post([&] { posted = true; });
  auto receiver = ui.CreateReceiver([](const WindowMessage&, MessageContext&) -> intptr_t { return 1; });
  std::atomic<bool> done{false};
  std::thread worker([&] {
    ui.Synchronize([] {});
    receiver->Send(WindowMessage{1, 0, 0});
    done = true;
    ui.WakeWaiter();
  });
  ui.WaitServing([&] { return done.load(); });
  worker.join();
  EXPECT_FALSE(posted);
  EXPECT_EQ(ui.PendingPosts(), 1u);
  ui.Pump();
  EXPECT_TRUE(posted);
}

TEST(HeadlessMainThread, PumpRunsPostsAndHandOversInTheOrderTheyCame) {
  HeadlessMainThread ui;
  std::vector<std::string> order;  // UI thread only
  ui.Post([&] { order.push_back("post 1"); });
  std::thread worker([&] { ui.Synchronize([&] { order.push_back("hand-over"); }); });
  ASSERT_TRUE(WaitUntil([&] { return ui.PendingRequests() == 1; }));
  ui.Post([&] { order.push_back("post 2"); });
  EXPECT_EQ(ui.Pump(), 3);
  worker.join();
  EXPECT_EQ(order, (std::vector<std::string>{"post 1", "hand-over", "post 2"}));
}

TEST(HeadlessMainThread, APostThatRaisesGoesToTheExceptionDisplay) {
  HeadlessMainThread ui;
  std::vector<std::string> shown;
  ui.SetExceptionHandler([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      shown.push_back(x.what());
    }
  });
  ui.Post([] { throw std::runtime_error("late"); });
  int second = 0;
  ui.Post([&] { ++second; });
  EXPECT_EQ(ui.Pump(), 2);
  EXPECT_EQ(ui.ExceptionMessages(), (std::vector<std::string>{"late"}));
  EXPECT_EQ(shown, (std::vector<std::string>{"late"}));
  EXPECT_EQ(second, 1);
}

TEST(HeadlessMainThread, DestroyingAReceiverReleasesItsWaitingSenders) {
  HeadlessMainThread ui;
  auto receiver = ui.CreateReceiver([](const WindowMessage&, MessageContext&) -> intptr_t { return 3; });
  intptr_t result = -1;
  std::thread sender([&] { result = receiver->Send(WindowMessage{1, 0, 0}); });
  ASSERT_TRUE(WaitUntil([&] { return ui.PendingRequests() == 1; }));
  receiver.reset();
  sender.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ui.PendingRequests(), 0u);
}

TEST(HeadlessMainThread, AReceiverMayBeDestroyedInsideItsOwnProcedure) {
  HeadlessMainThread ui;
  std::unique_ptr<cport::HiddenReceiver> receiver;
  receiver = ui.CreateReceiver([&receiver](const WindowMessage&, MessageContext& c) -> intptr_t {
    c.Reply(4);
    receiver.reset();
    return 0;
  });
  cport::HiddenReceiver* raw = receiver.get();
  intptr_t result = 0;
  std::thread sender([&] { result = raw->Send(WindowMessage{1, 0, 0}); });
  EXPECT_TRUE(ui.PumpUntil([&] { return receiver == nullptr; }));
  sender.join();
  EXPECT_EQ(result, 4);
}

TEST(HeadlessMainThread, EndingFailsTheHandOversStillWaiting) {
  auto ui = std::make_unique<HeadlessMainThread>();
  std::atomic<bool> failed{false};
  std::thread worker([&] {
    try {
      ui->Synchronize([] {});
    } catch (const std::runtime_error&) {
      failed = true;
    }
  });
  ASSERT_TRUE(WaitUntil([&] { return ui->PendingRequests() == 1; }));
  ui.reset();
  worker.join();
  EXPECT_TRUE(failed.load());
}

TEST(HeadlessMainThread, PumpUntilGivesUpAfterItsTimeout) {
  HeadlessMainThread ui;
  EXPECT_FALSE(ui.PumpUntil([] { return false; }, std::chrono::milliseconds(20)));
}

}  // namespace
