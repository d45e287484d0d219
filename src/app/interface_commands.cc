// Commands about the front end's own views. They change no state, so unlike the commands of
// `command` nothing is shared, saved or published after them.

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

App::CommandAnswer App::interfaceCommand(const std::string& name, const std::string& a,
                                         const std::string& b) {
  if (name == "focus-page") {
    keyboardToPage();
    return noAnswer();
  }
  if (name == "focus-front-end") {
    keyboardToFrontEnd();
    return noAnswer();
  }
  if (name == "answer-permission") {
    return noAnswer(answerPermission(a, b));
  }
  if (name == "engine-info") {
    return engineJson(hosts.Engine()).dump();
  }
  return std::nullopt;
}

}  // namespace pembrel::app
