// The extension commands of the front end. Most of them wait (for the network, the user's
// dialog or the engine) and so run on the caller's thread for the calling window; none of them
// goes through the after-command step, because each publishes what it changes itself.

#include "app/app.h"
#include "app/command_answer.h"

namespace pembrel::app {

App::CommandAnswer App::extensionCommand(const shell::CallContext& context, const std::string& name,
                                         const std::string& a, const std::string& b) {
  if (name == "store-placed") {
    // Polled every 1.5 s by the front end: it reads and never saves or publishes.
    return storeButtonPlaced(context, a);
  }
  if (name == "extension-private") {
    return noAnswer(
        shell::invokeSync(*app, [&] { return target(context).allowInPrivate(a, b == "true"); }));
  }
  if (!name.starts_with("extension-") || name == "extension-open") {
    return std::nullopt;
  }
  const std::shared_ptr<App> calling =
      shell::invokeSync(*app, [&] { return target(context).shared_from_this(); });
  if (name == "extension-prepare") {
    return calling->prepareExtension(b);
  }
  if (name == "extension-choose-file") {
    return calling->chooseExtensionFile();
  }
  if (name == "extension-install") {
    return noAnswer(calling->installExtension(b));
  }
  if (name == "extension-cancel") {
    calling->cancelExtension(b);
    return noAnswer();
  }
  if (name == "extension-remove") {
    return noAnswer(calling->removeExtension(a));
  }
  if (name == "extension-enable") {
    return noAnswer(calling->enableExtension(a, b == "true"));
  }
  return std::nullopt;
}

App::CommandAnswer App::extensionOpenCommand(const CommandCall& call) {
  if (call.name != "extension-open") {
    return std::nullopt;
  }
  // The extension is named by `a` itself, never by the active tab.
  return noAnswer(openExtension(call.a, call.b));
}

}  // namespace pembrel::app
