#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "shell/call_order.h"
#include "shell/shell.h"
#include "shell/task_runner.h"
#include "shell/worker_pool.h"

namespace pembrel::shell {

// The protocol of one window's front end, whatever web view carries it: reads the page's
// messages, hands bound-method calls to worker threads in the order the page sent them, answers
// window operations, and delivers answers and events as the page's JSON messages. The web view
// side only moves text: the page's messages in through `receive`, the host's out through
// `deliver`. Lives on the main thread.
class PageChannel {
 public:
  struct Owner {
    TaskRunner* mainThread = nullptr;
    WorkerPool* workers = nullptr;
    std::shared_ptr<Service> service;
    std::string windowID;
    // Hands one host message (JSON text) to the page.
    std::function<void(const std::string& message)> deliver;
    // The page's event listeners are in place.
    std::function<void()> ready;
    // An operation of the page on its own window; answers its result.
    std::function<Result<Json>(const std::string& op, const Json& arguments)> windowOperation;
  };

  explicit PageChannel(Owner owner);
  PageChannel(const PageChannel&) = delete;
  PageChannel& operator=(const PageChannel&) = delete;

  // One message of the page. A message that is not one of the protocol's forms is refused
  // with the reason, and nothing happens.
  Status receive(const std::string& text);

  // Sends an event to the page, once it listens; earlier events are dropped (the page asks for
  // a snapshot of the state when it connects).
  void emit(const std::string& name, const Json& data);

  // The page is loading a new document: it listens again only after its next "ready".
  void reset() { listening_ = false; }
  bool listening() const { return listening_; }

  // The web view is going away: nothing more is delivered, answers on their way are dropped.
  void detach();

 private:
  Owner owner_;
  bool listening_ = false;
  // Dropped with the web view, so answers still on their way are dropped too.
  std::unique_ptr<CallOrder> calls_;
};

}  // namespace pembrel::shell
