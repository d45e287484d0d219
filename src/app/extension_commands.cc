// The extension commands of the front end. Most of them wait (for the network, the user's
// dialog or the engine) and so run on the caller's thread for the calling window; none of them
// goes through the after-command step, because each publishes what it changes itself.

#include "app/app.h"
#include "app/command_answer.h"

namespace pembrel::app {

const App::CallerTable& App::extensionCommands() {
  // Runs an extension command for the calling window, on the caller's thread.
  using Work = Result<std::string> (*)(App & calling, const std::string& a, const std::string& b);
  const auto forCaller = [](Work work) -> CallerHandler {
    return [work](App& self, const shell::CallContext& context, const std::string& a,
                  const std::string& b) {
      const std::shared_ptr<App> calling =
          shell::invokeSync(*self.app, [&] { return self.target(context).shared_from_this(); });
      return work(*calling, a, b);
    };
  };
  static const CallerTable table = {
      // Polled every 1.5 s by the front end: it reads and never saves or publishes.
      {"store-placed", [](App& self, const shell::CallContext& context, const std::string& a,
                          const std::string&) { return self.storeButtonPlaced(context, a); }},
      {"extension-private",
       [](App& self, const shell::CallContext& context, const std::string& a,
          const std::string& b) {
         return noAnswer(shell::invokeSync(
             *self.app, [&] { return self.target(context).allowInPrivate(a, b == "true"); }));
       }},
      {"extension-prepare", forCaller([](App& calling, const std::string&, const std::string& b) {
         return calling.prepareExtension(b);
       })},
      {"extension-choose-file", forCaller([](App& calling, const std::string&, const std::string&) {
         return calling.chooseExtensionFile();
       })},
      {"extension-install", forCaller([](App& calling, const std::string&, const std::string& b) {
         return noAnswer(calling.installExtension(b));
       })},
      {"extension-cancel", forCaller([](App& calling, const std::string&, const std::string& b) {
         calling.cancelExtension(b);
         return noAnswer();
       })},
      {"extension-remove", forCaller([](App& calling, const std::string& a, const std::string&) {
         return noAnswer(calling.removeExtension(a));
       })},
      {"extension-enable", forCaller([](App& calling, const std::string& a, const std::string& b) {
         return noAnswer(calling.enableExtension(a, b == "true"));
       })},
  };
  return table;
}

}  // namespace pembrel::app
