#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "base/json.h"
#include "shell/page_channel.h"

namespace pembrel::shell::gtk {

// The channel between one window's front end and the shell on WebKitGTK: the script message
// handler of the front end's view carries the page's messages in, and answers and events are
// delivered back into the page by calling its receiver. Lives on the main thread.
class FrontEndChannel {
 public:
  // Registers the message handler on `manager`, which belongs to `view` alone. The owner's
  // `deliver` is this channel's own.
  FrontEndChannel(WebKitWebView* view, WebKitUserContentManager* manager, PageChannel::Owner owner);
  ~FrontEndChannel();
  FrontEndChannel(const FrontEndChannel&) = delete;
  FrontEndChannel& operator=(const FrontEndChannel&) = delete;

  void emit(const std::string& name, const Json& data) { page_.emit(name, data); }

  // The page is loading a new document: it listens again only after its next "ready".
  void reset() { page_.reset(); }
  bool listening() const { return page_.listening(); }

  // The view is going away: answers still on their way are dropped.
  void detach();

 private:
  static PageChannel::Owner deliveringTo(FrontEndChannel* self, PageChannel::Owner owner);
  static void onMessage(WebKitUserContentManager* manager, WebKitJavascriptResult* message,
                        gpointer self);
  void deliver(const std::string& message);

  WebKitWebView* view_;
  WebKitUserContentManager* manager_;
  gulong handler_ = 0;
  PageChannel page_;
};

}  // namespace pembrel::shell::gtk
