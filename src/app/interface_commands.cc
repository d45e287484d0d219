// Commands about the front end's own views and the per-window controls that publish what they
// change themselves, so unlike the commands of `command` nothing is shared, saved or published
// after them.

#include "app/app.h"
#include "app/command_answer.h"

namespace pembrel::app {

namespace {

// What the settings and About pages say about the engine and the system.
Json engineJson(const browser::EngineInfo& info) {
  return Json{{"engine", info.Engine},
              {"system", info.System},
              {"prompter", info.Prompter},
              {"systemGrantsDevices", info.SystemGrantsDevices},
              {"defaultBrowserInSettings", info.DefaultBrowserInSettings}};
}

}  // namespace

const App::CommandTable& App::interfaceCommands() {
  // The three shortcut changes share one handler, which tells them apart by name.
  const auto changeShortcutCommand = [](App& self, const CommandCall& c) {
    return noAnswer(self.changeShortcut(c.name, c.a, c.b));
  };
  static const CommandTable table = {
      {"focus-page",
       [](App& self, const CommandCall&) {
         self.keyboardToPage();
         return noAnswer();
       }},
      {"focus-front-end",
       [](App& self, const CommandCall&) {
         self.keyboardToFrontEnd();
         return noAnswer();
       }},
      {"answer-permission",
       [](App& self, const CommandCall& c) { return noAnswer(self.answerPermission(c.a, c.b)); }},
      {"engine-info",
       [](App& self, const CommandCall&) -> Result<std::string> {
         return engineJson(self.hosts.Engine()).dump();
       }},
      // The volume slider publishes only where it stops, and shortcut changes publish to every
      // window themselves.
      {"set-volume",
       [](App& self, const CommandCall& c) { return noAnswer(self.setVolume(c.a, c.b)); }},
      {"set-shortcut", changeShortcutCommand},
      {"reset-shortcut", changeShortcutCommand},
      {"reset-shortcuts", changeShortcutCommand},
  };
  return table;
}

}  // namespace pembrel::app
