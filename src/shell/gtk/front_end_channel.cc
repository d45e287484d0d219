/*
 * Carries text between a web view's script and a PageChannel, in both directions. Incoming script
 * messages are checked for type and page address before the PageChannel receives them; outgoing
 * ones come back through its deliver callback and run a script in the view. Detaching ends both
 * directions, and a null view marks that state.
 */
#include "shell/gtk/front_end_channel.h"

#include "base/glib_handles.h"
#include "shell/gtk/asset_scheme.h"
#include "shell/log.h"
#include "shell/wire.h"

namespace pembrel::shell::gtk {

PageChannel::Owner FrontEndChannel::deliveringTo(FrontEndChannel* self, PageChannel::Owner owner) {
  // Replaces any deliver callback the caller set. The lambda keeps a raw pointer, so the channel
  // must stay at one address while page_ can call it.
  owner.deliver = [self](const std::string& message) { self->deliver(message); };
  return owner;
}

FrontEndChannel::FrontEndChannel(WebKitWebView* view, WebKitUserContentManager* manager,
                                 PageChannel::Owner owner)
    : view_(view), manager_(manager), page_(deliveringTo(this, std::move(owner))) {
  const std::string signal = std::string("script-message-received::") + wire::kMessageHandler;
  // Connected before the handler is registered, so that no early message finds the signal without
  // a listener.
  handler_ =
      g_signal_connect(manager_, signal.c_str(), G_CALLBACK(&FrontEndChannel::onMessage), this);
  webkit_user_content_manager_register_script_message_handler(manager_, wire::kMessageHandler);
}

FrontEndChannel::~FrontEndChannel() {
  detach();
}

void FrontEndChannel::detach() {
  // A null view means this already ran, so an explicit detach followed by the destructor
  // unregisters and disconnects just once.
  if (!view_) {
    return;
  }
  page_.detach();
  webkit_user_content_manager_unregister_script_message_handler(manager_, wire::kMessageHandler);
  g_signal_handler_disconnect(manager_, handler_);
  view_ = nullptr;
  manager_ = nullptr;
}

void FrontEndChannel::onMessage(WebKitUserContentManager*, WebKitJavascriptResult* message,
                                gpointer self) {
  auto* channel = static_cast<FrontEndChannel*>(self);
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  if (!channel->view_ || !jsc_value_is_string(value)) {
    logWarning("Refused a front-end message that is not text.");
    return;
  }
  // Only the front end's own documents may call: the view must still show the front-end files
  // (they allow no frames, so the message comes from the main frame).
  if (!assetPath(webkit_web_view_get_uri(channel->view_))) {
    logWarning("Refused a message from a page that is not the front end.");
    return;
  }
  GCharPtr text(jsc_value_to_string(value));
  if (Status received = channel->page_.receive(text.get()); !received) {
    logWarning("Refused a front-end message: " + received.error().message());
  }
}

void FrontEndChannel::deliver(const std::string& message) {
  if (!view_) {
    return;
  }
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  // The text travels as a named argument, not as part of the script source, so quotes or line
  // breaks in it need no escaping.
  g_variant_dict_insert_value(&arguments, "message", g_variant_new_string(message.c_str()));
  webkit_web_view_call_async_javascript_function(view_, wire::kDeliverScript, -1,
                                                 g_variant_dict_end(&arguments), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
}

}  // namespace pembrel::shell::gtk
