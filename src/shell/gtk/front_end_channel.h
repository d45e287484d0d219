#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "base/json.h"
#include "shell/gtk/call_order.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/worker_pool.h"
#include "shell/shell.h"

namespace pembrel::shell::gtk {

// The channel between one window's front end and the shell: the script message handler of the
// front end's view, bound-method calls handed to worker threads, and answers and events
// delivered back into the page. Lives on the main thread.
class FrontEndChannel {
 public:
  struct Owner {
    MainThread* mainThread = nullptr;
    WorkerPool* workers = nullptr;
    std::shared_ptr<Service> service;
    std::string windowID;
    // The page's event listeners are in place.
    std::function<void()> ready;
    // An operation of the page on its own window; answers its result.
    std::function<Result<Json>(const std::string& op, const Json& arguments)> windowOperation;
  };

  // Registers the message handler on `manager`, which belongs to `view` alone.
  FrontEndChannel(WebKitWebView* view, WebKitUserContentManager* manager, Owner owner);
  ~FrontEndChannel();
  FrontEndChannel(const FrontEndChannel&) = delete;
  FrontEndChannel& operator=(const FrontEndChannel&) = delete;

  // Sends an event to the page, once it listens; earlier events are dropped (the page asks for
  // a snapshot of the state when it connects).
  void emit(const std::string& name, const Json& data);

  // The page is loading a new document: it listens again only after its next "ready".
  void reset() { listening_ = false; }
  bool listening() const { return listening_; }

  // The view is going away: answers still on their way are dropped.
  void detach();

 private:
  static void onMessage(WebKitUserContentManager* manager, WebKitJavascriptResult* message,
                        gpointer self);
  void receive(const std::string& text);
  void deliver(const std::string& message);

  WebKitWebView* view_;
  WebKitUserContentManager* manager_;
  gulong handler_ = 0;
  Owner owner_;
  bool listening_ = false;
  // Dropped with the view, so answers still on their way are dropped too.
  std::unique_ptr<CallOrder> calls_;
};

}  // namespace pembrel::shell::gtk
