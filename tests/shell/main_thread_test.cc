/*
 * Checks the order and the thread in which MainThread runs work, and when its timers fire. Posted
 * work, timers and calls from a worker wait for the GLib main loop, so each test turns it with
 * spinUntil or spinFor before expecting an effect. The callbacks run on the testing thread, so
 * what they record needs no lock.
 */
#include "shell/gtk/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "main_loop_helpers.h"

namespace pembrel::shell::gtk {
namespace {

using testing::spinFor;
using testing::spinUntil;
using namespace std::chrono_literals;

TEST(MainThreadTest, InvokeSyncOnTheMainThreadRunsAtOnce) {
  MainThread main;
  bool ran = false;
  main.invokeSync([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(MainThreadTest, InvokeSyncFromAWorkerRunsOnTheMainThreadAndWaits) {
  MainThread main;
  std::thread::id ranOn;
  // Atomic because the worker sets it while this thread polls it; `ranOn` is written and read on
  // this thread.
  std::atomic<bool> returned = false;
  std::thread worker([&] {
    main.invokeSync([&] { ranOn = std::this_thread::get_id(); });
    returned = true;
  });
  // Nothing runs until the main thread turns its loop.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(returned);
  // The loop has to turn before the join: the worker is blocked until its call has run here, so
  // joining first would deadlock.
  ASSERT_TRUE(spinUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(MainThreadTest, PostedWorkRunsLaterInOrder) {
  MainThread main;
  std::vector<std::string> order;
  main.post([&] {
    order.push_back("first");
    main.post([&] { order.push_back("posted by first"); });
  });
  main.post([&] { order.push_back("second"); });
  // This overtakes both posted items, since on the main thread it does not queue. The item posted
  // by "first" then lines up behind "second", which was already waiting.
  main.invokeSync([&] { order.push_back("inline"); });
  EXPECT_EQ(order, std::vector<std::string>{"inline"});
  ASSERT_TRUE(spinUntil([&] { return order.size() == 4; }));
  EXPECT_EQ(order, (std::vector<std::string>{"inline", "first", "second", "posted by first"}));
}

TEST(MainThreadTest, WorkFromManyThreadsRunsInEachThreadsOrder) {
  MainThread main;
  std::vector<std::pair<int, int>> seen;
  std::vector<std::thread> threads;
  for (int thread = 0; thread < 4; ++thread) {
    threads.emplace_back([&main, &seen, thread] {
      for (int step = 0; step < 50; ++step) {
        main.post([&seen, thread, step] { seen.emplace_back(thread, step); });
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  // 4 threads with 50 steps each make 200 entries. Threads may interleave freely, but `next`
  // requires each one's steps to come as 0, 1, 2 and so on.
  ASSERT_TRUE(spinUntil([&] { return seen.size() == 200; }));
  std::vector<int> next(4, 0);
  for (const auto& [thread, step] : seen) {
    EXPECT_EQ(step, next[thread]++);
  }
}

// The delays are far apart, so that a busy machine pausing this thread between two starts cannot
// change which deadline comes first; the loop runs until the late one has fired, long after the
// stopped and dropped ones would have.
TEST(MainThreadTest, TimersFireOnceByDelayAndStopWhenAsked) {
  MainThread main;
  std::vector<std::string> fired;
  auto late = main.startTimer(1000ms, [&] { fired.push_back("late"); });
  auto early = main.startTimer(10ms, [&] { fired.push_back("early"); });
  auto stopped = main.startTimer(20ms, [&] { fired.push_back("stopped"); });
  stopped->stop();
  {
    // Destroying the handle at the end of this block must cancel the timer just as stop() does.
    auto dropped = main.startTimer(20ms, [&] { fired.push_back("dropped"); });
  }
  ASSERT_TRUE(spinUntil([&] { return fired.size() >= 2; }));
  spinFor(50ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"early", "late"}));
  late->stop();  // after firing: harmless
}

TEST(MainThreadTest, ATimerMayDropItselfWhileFiring) {
  MainThread main;
  std::unique_ptr<Timer> timer;
  int fired = 0;
  timer = main.startTimer(5ms, [&] {
    ++fired;
    // Destroys the timer while its own callback is still running. The 50 ms that follow are ten
    // times the delay, enough for a repeated firing to show.
    timer.reset();
  });
  ASSERT_TRUE(spinUntil([&] { return fired > 0; }));
  spinFor(50ms);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(timer, nullptr);
}

}  // namespace
}  // namespace pembrel::shell::gtk
