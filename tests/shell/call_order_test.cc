/*
 * Checks that calls do their work on a worker pool yet answer in the order they were added, unless
 * one is slow. Work runs on other threads, so what it shares with the test is locked or atomic;
 * answers arrive while the test spins the main loop and need neither.
 */
#include "shell/call_order.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "main_loop_helpers.h"
#include "shell/gtk/main_thread.h"

namespace pembrel::shell::gtk {
namespace {

using testing::spinUntil;
using namespace std::chrono_literals;

TEST(CallOrderTest, QuickCallsReachTheirWorkAndAnswerInOrder) {
  MainThread main;
  WorkerPool workers(8);
  CallOrder order(main, workers);
  std::mutex mutex;
  std::vector<int> worked;
  std::vector<int> answered;
  // Far more calls than the 8 workers, so they would easily mix if nothing ordered them.
  for (int call = 0; call < 40; ++call) {
    order.add(
        [&, call] {
          std::lock_guard lock(mutex);
          worked.push_back(call);
        },
        [&, call] { answered.push_back(call); });
  }
  ASSERT_TRUE(spinUntil([&] { return answered.size() == 40; }));
  std::vector<int> expected;
  for (int call = 0; call < 40; ++call) {
    expected.push_back(call);
  }
  EXPECT_EQ(worked, expected);
  EXPECT_EQ(answered, expected);
}

TEST(CallOrderTest, ASlowCallStopsHoldingUpTheNextAfterTheGrace) {
  MainThread main;
  WorkerPool workers(8);
  CallOrder order(main, workers);
  std::atomic<bool> release = false;
  std::vector<std::string> answered;
  order.add(
      [&] {
        while (!release) {
          std::this_thread::sleep_for(1ms);
        }
      },
      [&] { answered.push_back("slow"); });
  order.add([] {}, [&] { answered.push_back("quick"); });
  // The slow call cannot answer before `release` is set, so a single answer here must be the quick
  // one overtaking it.
  ASSERT_TRUE(spinUntil([&] { return answered.size() == 1; }, 2s));
  EXPECT_EQ(answered, std::vector<std::string>{"quick"});
  release = true;
  ASSERT_TRUE(spinUntil([&] { return answered.size() == 2; }));
  EXPECT_EQ(answered.back(), "slow");
}

TEST(CallOrderTest, AnswersArrivingAfterItIsGoneAreDropped) {
  MainThread main;
  WorkerPool workers(2);
  std::atomic<bool> worked = false;
  bool answered = false;
  {
    CallOrder order(main, workers);
    order.add([&] { worked = true; }, [&] { answered = true; });
    // Sleeps without spinning the main loop, so `order` is destroyed after the work ran but before
    // its answer could.
    while (!worked) {
      std::this_thread::sleep_for(1ms);
    }
  }
  // Gives a leftover answer time to arrive; without this the check below would prove nothing.
  testing::spinFor(50ms);
  EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace pembrel::shell::gtk
