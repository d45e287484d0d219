/*
 * Shows that a guarded method works on its owner's thread, while the same call from a second
 * thread ends the process, here the child of the death test.
 */
#include "base/thread_checker.h"

#include <gtest/gtest.h>

#include <thread>

namespace pembrel {
namespace {

struct Counter {
  void increment() {
    PEMBREL_ASSERT_ON_THREAD(thread);
    ++count;
  }
  ThreadChecker thread;
  int count = 0;
};

TEST(ThreadChecker, TheOwnerThreadPassesAndAnyOtherEndsTheProgram) {
  Counter counter;
  counter.increment();
  EXPECT_EQ(counter.count, 1);
  EXPECT_DEATH(std::thread([&counter] { counter.increment(); }).join(),
               "increment was called on a thread it does not run on");
}

}  // namespace
}  // namespace pembrel
