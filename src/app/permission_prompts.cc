// Questions pages ask the user: the host keeps the engine's request, the controller keeps the
// window's list of open questions and tells the front end, which asks over the page and sends
// the answer back.

#include "app/app.h"

namespace pembrel::app {

void App::permissionAsked(const browser::Event& event) {
  if (!findTab(event.TabID)) {
    return;
  }
  permissionPrompts_.set(event.TabID, PermissionPrompt{event.URL, event.Text});
  sendPermissionPrompts();
}

void App::forgetPermissionPrompt(const std::string& id) {
  if (permissionPrompts_.forget(id)) {
    sendPermissionPrompts();
  }
}

Status App::answerPermission(const std::string& id, const std::string& answer) {
  if (answer != "allow" && answer != "deny") {
    return Error("Choose Allow or Block");
  }
  if (!host || !tabLifecycle_.loaded.contains(id)) {
    return Error("Tab no longer exists");
  }
  return host->AnswerPermission(id, answer == "allow");
}

void App::sendPermissionPrompts() {
  Json prompts = Json::array();
  for (const auto& [id, prompt] : permissionPrompts_.open()) {
    prompts.push_back({{"tabId", id}, {"url", prompt.url}, {"kind", prompt.kind}});
  }
  sendEvent("browser:permissions", prompts);
}

}  // namespace pembrel::app
