#include "shell/gtk/front_end_channel.h"

#include <variant>

#include "shell/gtk/asset_scheme.h"
#include "base/glib_handles.h"
#include "shell/gtk/log.h"
#include "shell/gtk/wire.h"

namespace pembrel::shell::gtk {

FrontEndChannel::FrontEndChannel(WebKitWebView* view, WebKitUserContentManager* manager,
                                 Owner owner)
    : view_(view),
      manager_(manager),
      owner_(std::move(owner)),
      calls_(std::make_unique<CallOrder>(*owner_.mainThread, *owner_.workers)) {
  const std::string signal = std::string("script-message-received::") + wire::kMessageHandler;
  handler_ =
      g_signal_connect(manager_, signal.c_str(), G_CALLBACK(&FrontEndChannel::onMessage), this);
  webkit_user_content_manager_register_script_message_handler(manager_, wire::kMessageHandler);
}

FrontEndChannel::~FrontEndChannel() {
  detach();
}

void FrontEndChannel::detach() {
  if (!view_) {
    return;
  }
  calls_.reset();
  webkit_user_content_manager_unregister_script_message_handler(manager_, wire::kMessageHandler);
  g_signal_handler_disconnect(manager_, handler_);
  view_ = nullptr;
  manager_ = nullptr;
  listening_ = false;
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
  channel->receive(text.get());
}

void FrontEndChannel::receive(const std::string& text) {
  Result<wire::PageMessage> parsed = wire::parsePageMessage(text);
  if (!parsed) {
    logWarning("Refused a front-end message: " + parsed.error().message());
    return;
  }
  wire::PageMessage& message = parsed.value();
  if (std::holds_alternative<wire::Ready>(message)) {
    listening_ = true;
    if (owner_.ready) {
      owner_.ready();
    }
    return;
  }
  if (auto* operation = std::get_if<wire::WindowOperation>(&message)) {
    Result<Json> answer = owner_.windowOperation
                              ? owner_.windowOperation(operation->op, operation->arguments)
                              : Result<Json>(Error("This window cannot do that."));
    deliver(answer ? wire::result(operation->id, answer.value())
                   : wire::error(operation->id, answer.error().message()));
    return;
  }
  auto& call = std::get<wire::Call>(message);
  if (!owner_.service) {
    deliver(wire::error(call.id, "The desktop app has no methods to call."));
    return;
  }
  // The method may wait (for the main thread, the engine, the network): never here.
  auto reply = std::make_shared<std::string>();
  calls_->add(
      [service = owner_.service, context = CallContext{owner_.windowID}, call = std::move(call),
       reply] {
        Result<Json> answer = service->call(context, call.method, call.arguments);
        *reply = answer ? wire::result(call.id, answer.value())
                        : wire::error(call.id, answer.error().message());
      },
      [this, reply] { deliver(*reply); });
}

void FrontEndChannel::emit(const std::string& name, const Json& data) {
  if (listening_) {
    deliver(wire::event(name, data));
  }
}

void FrontEndChannel::deliver(const std::string& message) {
  if (!view_) {
    return;
  }
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert_value(&arguments, "message", g_variant_new_string(message.c_str()));
  webkit_web_view_call_async_javascript_function(view_, wire::kDeliverScript, -1,
                                                 g_variant_dict_end(&arguments), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
}

}  // namespace pembrel::shell::gtk
