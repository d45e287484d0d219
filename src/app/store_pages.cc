// Store pages in normal tabs: the store page script shows the browser's own install button and
// follows the install slot and the extension list, which the controller pushes after every
// change; the front end asks whether the button shows, to put up its own when it does not.

#include "app/app.h"
#include "app/text_slot.h"
#include "base/json.h"
#include "extension/store.h"

namespace pembrel::app {

namespace {

// A store answer that takes longer would pile up under the front end's 1.5 s poll.
constexpr std::chrono::milliseconds kPlacedTimeout{500};

// What the store page script needs to draw its buttons, members in name order.
Json storeState(const model::State& state) {
  Json installed = Json::array();
  for (const model::Extension& record : state.Extensions) {
    installed.push_back(record.ID);
  }
  Json busy = Json::array();
  if (!state.Installing.empty()) {
    busy.push_back(state.Installing);
  }
  Json labels = Json::object();
  labels["add"] = "Add to Pembrel";
  labels["added"] = "Added to Pembrel";
  labels["installing"] = "Installing\u2026";
  Json pushed = Json::object();
  pushed["blocked"] = !state.Installing.empty();
  pushed["busy"] = std::move(busy);
  pushed["installed"] = std::move(installed);
  pushed["labels"] = std::move(labels);
  return pushed;
}

}  // namespace

void App::updateStorePage(const std::string& tabID) {
  if (!host || !tabLifecycle_.loaded.contains(tabID)) {
    return;
  }
  // A page without the script ignores the call.
  (void)host->JS(tabID, "window.__pembrelStore?.update(" + dumpJson(storeState(state)) + ")");
}

void App::updateStorePages() {
  App& rootApp = owner();
  for (App* open : rootApp.windowList().windows) {
    if (open->lifecycle().shuttingDown || open->isSiteApp()) {
      continue;
    }
    for (const model::Tab& tab : open->state.Tabs) {
      if (!tab.Private && extension::StoreID(tab.URL)) {
        open->updateStorePage(tab.ID);
      }
    }
  }
}

Result<std::string> App::storeButtonPlaced(const shell::CallContext& context,
                                           const std::string& id) {
  const auto slot = std::make_shared<TextSlot>();
  shell::invokeSync(*app, [&] {
    App& asking = target(context);
    if (!asking.host || !asking.tabLifecycle().loaded.contains(id)) {
      slot->offer("false");
      return;
    }
    const Status asked = asking.host->Evaluate(
        id, "window.__pembrelStore?.placed() === true",
        [slot](Result<std::string> answer) { slot->offer(answer ? answer.value() : "false"); });
    if (!asked) {
      slot->offer("false");  // the front end's own button stands in
    }
  });
  return slot->waitFor(kPlacedTimeout).value_or("false");
}

}  // namespace pembrel::app
