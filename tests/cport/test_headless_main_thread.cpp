// The headless UI-thread services the component tests run on: what only the
// headless pump promises. What every backend promises is in
// tests/ui/test_main_thread_contract.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/cport/support/port_fixture.h"
#include "ui/headless/headless_main_thread.h"

namespace {

using cport::testing::WaitUntil;
using ui::headless::HeadlessMainThread;

TEST(HeadlessMainThread, PumpRunsPostsAndHandOversInTheOrderTheyCame) {
  HeadlessMainThread ui;
  std::vector<std::string> order;  // UI thread only
  ui.Post([&] { order.push_back("post 1"); });
  std::thread worker([&] { ui.Synchronize([&] { order.push_back("hand-over"); }); });
  // The hand-over has to be queued before post 2 is added; without this wait the order would
  // depend on when the worker gets to run.
  ASSERT_TRUE(WaitUntil([&] { return ui.PendingRequests() == 1; }));
  ui.Post([&] { order.push_back("post 2"); });
  // Two posts and one hand-over make 3. The worker is joined only after the pump, because its
  // hand-over runs on this thread.
  EXPECT_EQ(ui.Pump(), 3);
  worker.join();
  EXPECT_EQ(order, (std::vector<std::string>{"post 1", "hand-over", "post 2"}));
}

TEST(HeadlessMainThread, APostThatRaisesIsRecordedAndGoesToTheExceptionHandler) {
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
  // The post that raised still counts, and it does not keep the one behind it from running: 2
  // requests, with second at 1.
  EXPECT_EQ(ui.Pump(), 2);
  EXPECT_EQ(ui.ExceptionMessages(), (std::vector<std::string>{"late"}));
  EXPECT_EQ(shown, (std::vector<std::string>{"late"}));
  EXPECT_EQ(second, 1);
  ui.ClearExceptions();
  EXPECT_TRUE(ui.ExceptionMessages().empty());
}

TEST(HeadlessMainThread, PumpUntilGivesUpAfterItsTimeout) {
  HeadlessMainThread ui;
  // The condition can't come true, so only the 20 ms limit ends the pump, and false reports that.
  EXPECT_FALSE(ui.PumpUntil([] { return false; }, std::chrono::milliseconds(20)));
}

}  // namespace
