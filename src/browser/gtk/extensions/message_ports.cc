#include <algorithm>
#include <utility>

#include "browser/gtk/extensions/chrome_api_script.h"
#include "browser/gtk/extensions/extension_runtime.h"

// runtime.connect and tabs.connect: long-lived ports from an extension's content scripts and
// pages to its background and pages, and from its pages to its content scripts in a tab. The host
// keeps each port's two ends and carries messages between them; a world may post on and close only
// the ports it holds an end of.
namespace pembrel::browser::gtk::extensions {

namespace {

// Open ports of the whole profile; beyond this a leaking extension gets an error.
constexpr std::size_t kMaxPorts = 10000;
constexpr char kDisconnected[] = "Attempting to use a disconnected port object";

// The opener names its port with 32 lower-case hexadecimal digits of its own random choice.
bool isPortID(const Json& value) {
  if (!value.is_string()) {
    return false;
  }
  const std::string& text = value.get_ref<const std::string&>();
  return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

void ExtensionRuntime::portCall(const CallPtr& call) {
  const PortEnd caller{call->from->view,
                       call->contentScript ? contentWorldName(call->extension) : std::string()};
  const Json& args = call->args;
  if (args.empty() || !isPortID(args[0])) {
    fail(*call, "The port is not valid.");
    return;
  }
  const std::string id = args[0].get<std::string>();
  if (call->api == "runtime.connect" || call->api == "tabs.connect") {
    if (ports_.contains(id) || ports_.size() >= kMaxPorts) {
      fail(*call, "The port is not valid.");
      return;
    }
    ports_[id] = Port{call->extension, caller, std::nullopt, {}};
    const Json name = args.size() > 1 && args[1].is_string() ? args[1] : Json("");
    const Json data{{"portId", id}, {"name", name}, {"sender", senderObject(*call)}};
    std::weak_ptr<ExtensionRuntime*> alive = alive_;
    // A listener at `receiver` took the port: what the opener sent meanwhile goes to it.
    const auto taken = [this, call, id](const PortEnd& receiver) {
      const auto found = ports_.find(id);
      if (found == ports_.end()) {
        // The opener let go before a listener took the port.
        deliverToPortEnd(receiver, "portDisconnect", Json{{"portId", id}});
        return;
      }
      found->second.receiver = receiver;
      for (Json& message : std::exchange(found->second.waiting, {})) {
        deliverToPortEnd(receiver, "portMessage",
                         Json{{"portId", id}, {"message", std::move(message)}});
      }
      answer(*call, true);
    };
    const auto refused = [this, alive, call, id] {
      if (const auto runtime = alive.lock(); runtime && *runtime != nullptr) {
        ports_.erase(id);
      }
      answer(*call, false);
    };
    if (call->api == "runtime.connect") {
      offerToPages(
          call, "connect", data,
          [alive, taken](WebKitWebView* target, const std::string& reply) {
            const auto runtime = alive.lock();
            if (reply != "true" || !runtime || *runtime == nullptr) {
              return false;
            }
            taken(PortEnd{target, {}});
            return true;
          },
          [refused](bool) { refused(); });
      return;
    }
    // tabs.connect: to the extension's content scripts in the tab the call names.
    const Json& tab = args.size() > 2 ? args[2] : Json();
    const View* target = viewOfTab(tab.is_number_integer() ? tab.get<int>() : 0);
    if (target == nullptr || !runsContentScripts(*target, *extensions_.at(call->extension))) {
      refused();
      return;
    }
    const PortEnd receiver{target->view, contentWorldName(call->extension)};
    deliver(receiver.view, receiver.world, "connect", data,
            [alive, taken, refused, receiver](Result<std::string> reply) {
              const auto runtime = alive.lock();
              if (reply && reply.value() == "true" && runtime && *runtime != nullptr) {
                taken(receiver);
              } else {
                refused();
              }
            });
    return;
  }
  const auto found = ports_.find(id);
  if (found == ports_.end() || found->second.extension != call->extension ||
      (found->second.opener != caller && found->second.receiver != caller)) {
    fail(*call, kDisconnected);
    return;
  }
  Port& port = found->second;
  const bool fromOpener = port.opener == caller;
  if (call->api == "runtime.portPost") {
    Json message = args.size() > 1 ? args[1] : Json();
    if (fromOpener && !port.receiver) {
      port.waiting.push_back(std::move(message));
    } else {
      deliverToPortEnd(fromOpener ? *port.receiver : port.opener, "portMessage",
                       Json{{"portId", id}, {"message", std::move(message)}});
    }
    answer(*call, Json::value_t::discarded);
  } else if (call->api == "runtime.portDisconnect") {
    const std::optional<PortEnd> other = fromOpener ? port.receiver : port.opener;
    ports_.erase(found);
    if (other) {
      deliverToPortEnd(*other, "portDisconnect", Json{{"portId", id}});
    }
    answer(*call, Json::value_t::discarded);
  } else {
    fail(*call, "Not supported here: chrome." + call->api);
  }
}

void ExtensionRuntime::deliverToPortEnd(const PortEnd& end, const std::string& kind,
                                        const Json& data) {
  if (viewOf(end.view) != nullptr) {
    deliver(end.view, end.world, kind, data, [](Result<std::string>) {});
  }
}

void ExtensionRuntime::closePortsWhere(const std::function<bool(const Port&)>& closing) {
  std::vector<std::pair<std::string, Port>> closed;
  for (auto port = ports_.begin(); port != ports_.end();) {
    if (closing(port->second)) {
      closed.emplace_back(port->first, std::move(port->second));
      port = ports_.erase(port);
    } else {
      ++port;
    }
  }
  // Both ends hear of it; an end whose document went is skipped or no longer has the port.
  for (const auto& [id, port] : closed) {
    deliverToPortEnd(port.opener, "portDisconnect", Json{{"portId", id}});
    if (port.receiver) {
      deliverToPortEnd(*port.receiver, "portDisconnect", Json{{"portId", id}});
    }
  }
}

void ExtensionRuntime::closePortsOf(WebKitWebView* view) {
  closePortsWhere([view](const Port& port) {
    return port.opener.view == view || (port.receiver && port.receiver->view == view);
  });
}

void ExtensionRuntime::closePortsOfExtension(const std::string& id) {
  closePortsWhere([&id](const Port& port) { return port.extension == id; });
}

}  // namespace pembrel::browser::gtk::extensions
