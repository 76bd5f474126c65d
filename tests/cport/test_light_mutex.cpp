// The light mutex under real contention: mutual exclusion, no lost wake-up
// (a lost one hangs the test until its time limit), and waits through
// std::condition_variable_any, as the input queue waits on it.
#include "cport/light_mutex.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(LightMutex, ThreadsTakingItInTurnLoseNoUpdate) {
  cport::LightMutex mutex;
  uint64_t count = 0;  // plain: only the mutex keeps the updates whole
  constexpr int kThreads = 8;
  constexpr int kRounds = 50000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        // Every other thread also goes through try_lock, which must fail
        // rather than enter while another holds the mutex.
        if (t % 2 == 1 && mutex.try_lock()) {
          ++count;
          mutex.unlock();
          continue;
        }
        std::lock_guard lock(mutex);
        ++count;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(count, uint64_t{kThreads} * kRounds);
}

TEST(LightMutex, TryLockFailsWhileAnotherThreadHoldsIt) {
  cport::LightMutex mutex;
  std::unique_lock held(mutex);
  bool took = true;
  std::thread([&] { took = mutex.try_lock(); }).join();
  EXPECT_FALSE(took);
  held.unlock();
  std::thread([&] {
    took = mutex.try_lock();
    if (took) mutex.unlock();
  }).join();
  EXPECT_TRUE(took);
}

TEST(LightMutex, ConditionVariableWaitsHandATurnBackAndForth) {
  cport::LightMutex mutex;
  std::condition_variable_any turnChanged;
  int turn = 0;
  constexpr int kTurns = 5000;
  const auto player = [&](int me) {
    for (int i = 0; i < kTurns; ++i) {
      std::unique_lock lock(mutex);
      turnChanged.wait(lock, [&] { return turn % 2 == me; });
      ++turn;
      turnChanged.notify_all();
    }
  };
  std::thread first(player, 0);
  std::thread second(player, 1);
  first.join();
  second.join();
  EXPECT_EQ(turn, 2 * kTurns);
}

}  // namespace
