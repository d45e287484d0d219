#pragma once

#include <thread>

namespace pembrel {

// States in code which thread an object's methods run on, as a sequence checker does: the
// checker belongs to the thread that made it, and PEMBREL_ASSERT_ON_THREAD ends the program with
// the name of the method when another thread calls. It is checked in every build: comparing two
// thread ids costs nothing next to the work these methods do, and a wrong-thread call found in a
// test is a data race that never reaches a user.
class ThreadChecker {
 public:
  ThreadChecker() : owner_(std::this_thread::get_id()) {}

  bool onOwnerThread() const { return std::this_thread::get_id() == owner_; }

 private:
  std::thread::id owner_;
};

// Reports a call on the wrong thread and aborts.
[[noreturn]] void threadCheckFailed(const char* function);

}  // namespace pembrel

#define PEMBREL_ASSERT_ON_THREAD(checker)     \
  do {                                        \
    if (!(checker).onOwnerThread()) {         \
      ::pembrel::threadCheckFailed(__func__); \
    }                                         \
  } while (false)
