/*
 * Sorts the page's messages into three kinds: the ready notice lets events through, window
 * operations are answered on the spot, and service calls go through the call queue to a worker.
 * Answers need only a deliver function, while events also need the page to be listening. An empty
 * deliver marks the channel as detached, so answers check it again once the work is done.
 */
#include "shell/page_channel.h"

#include <variant>

#include "shell/wire.h"

namespace pembrel::shell {

PageChannel::PageChannel(Owner owner)
    : owner_(std::move(owner)),
      calls_(std::make_unique<CallOrder>(*owner_.mainThread, *owner_.workers)) {}

void PageChannel::detach() {
  calls_.reset();
  owner_.deliver = nullptr;
  listening_ = false;
}

Status PageChannel::receive(const std::string& text) {
  if (!owner_.deliver) {
    return {};  // detached: the web view is gone
  }
  Result<wire::PageMessage> parsed = wire::parsePageMessage(text);
  if (!parsed) {
    return parsed.error();
  }
  wire::PageMessage& message = parsed.value();
  if (std::holds_alternative<wire::Ready>(message)) {
    // Set before the callback, so events emitted from there already reach the page.
    listening_ = true;
    if (owner_.ready) {
      owner_.ready();
    }
    return {};
  }
  if (auto* operation = std::get_if<wire::WindowOperation>(&message)) {
    Result<Json> answer = owner_.windowOperation
                              ? owner_.windowOperation(operation->op, operation->arguments)
                              : Result<Json>(Error("This window cannot do that."));
    // The operation may have closed the window.
    if (owner_.deliver) {
      owner_.deliver(answer ? wire::result(operation->id, answer.value())
                            : wire::error(operation->id, answer.error().message()));
    }
    return {};
  }
  auto& call = std::get<wire::Call>(message);
  if (!owner_.service) {
    owner_.deliver(wire::error(call.id, "The desktop app has no methods to call."));
    return {};
  }
  // The method may wait (for the main thread, the engine, the network): never here.
  auto reply = std::make_shared<std::string>();
  // The first function holds its own copies and a share in the service, so it never touches the
  // channel. The shared string carries its answer to the second, which does use the channel to
  // deliver it.
  calls_->add(
      [service = owner_.service, context = CallContext{owner_.windowID}, call = std::move(call),
       reply] {
        Result<Json> answer = service->call(context, call.method, call.arguments);
        *reply = answer ? wire::result(call.id, answer.value())
                        : wire::error(call.id, answer.error().message());
      },
      [this, reply] {
        if (owner_.deliver) {
          owner_.deliver(*reply);
        }
      });
  return {};
}

void PageChannel::emit(const std::string& name, const Json& data) {
  if (listening_ && owner_.deliver) {
    owner_.deliver(wire::event(name, data));
  }
}

}  // namespace pembrel::shell
