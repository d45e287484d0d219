/*
 * Starts queued calls one by one, moving on when the blocking call finishes or its grace timer
 * fires, whichever comes first. Completions are posted back to the main thread, so the queue needs
 * no lock.
 */
#include "shell/call_order.h"

namespace pembrel::shell {

CallOrder::CallOrder(TaskRunner& mainThread, WorkerPool& workers)
    : mainThread_(mainThread), workers_(workers), self_(std::make_shared<CallOrder*>(this)) {}

CallOrder::~CallOrder() {
  *self_ = nullptr;
}

void CallOrder::add(std::function<void()> work, std::function<void()> done) {
  pending_.push_back({std::move(work), std::move(done)});
  startNext();
}

void CallOrder::startNext() {
  if (blocking_ != 0 || pending_.empty()) {
    return;
  }
  Pending next = std::move(pending_.front());
  pending_.pop_front();
  const std::uint64_t call = ++counter_;
  blocking_ = call;
  workers_.run([work = std::move(next.work), done = std::move(next.done), self = self_,
                mainThread = &mainThread_, call]() mutable {
    work();
    mainThread->post([self, done = std::move(done), call] {
      // Read on the main thread, where the destructor clears it.
      if (CallOrder* order = *self) {
        done();
        order->finished(call);
      }
    });
  });
  grace_ = mainThread_.startTimer(kGrace, [this, call] {
    if (blocking_ == call) {
      blocking_ = 0;
      startNext();
    }
  });
}

void CallOrder::finished(std::uint64_t call) {
  // A call that outlived its grace no longer matches: when call 1 ends while call 2 blocks, call 3
  // must keep waiting.
  if (blocking_ == call) {
    blocking_ = 0;
    grace_.reset();
    startNext();
  }
}

}  // namespace pembrel::shell
