// Commands about the tab list: opening, selecting, closing, reopening, duplicating, pinning,
// ordering, unloading and moving tabs.

#include <algorithm>

#include "app/app.h"
#include "app/command_answer.h"
#include "app/text_numbers.h"
#include "model/operations.h"

namespace pembrel::app {

namespace {

// 1440 minutes is one day. The error text of "schedule-unload" repeats the number as a literal, so
// the two must change together.
constexpr std::int64_t kMaxUnloadMinutes = 1440;

// The IDs of the unpinned tabs that `closes` picks, in tab order; taken before closing any.
template <typename Predicate>
std::vector<std::string> unpinnedTabs(const model::State& state, Predicate closes) {
  // The IDs are copied out because closeTab erases from `state.Tabs`, which would shift positions
  // under a loop over the list itself. It also makes the closing loops finite: the blank tab that
  // closeTab opens when the list runs empty is not among the picked IDs. The index passed to
  // `closes` is the position before anything closes.
  std::vector<std::string> picked;
  for (size_t i = 0; i < state.Tabs.size(); ++i) {
    if (!state.Tabs[i].Pinned && closes(i, state.Tabs[i])) {
      picked.push_back(state.Tabs[i].ID);
    }
  }
  return picked;
}

}  // namespace

// Builds the table on the first call and returns that same table afterwards. As it is static and
// shared, a handler must not capture an App; it works on the `self` it is given. Handlers that
// answer through `noAnswer(...)` pass on the status of the method they call, the others answer for
// themselves.
const App::CommandTable& App::tabCommands() {
  // "next-tab" and "previous-tab": the tab `step` places away from the active one, wrapping
  // around; without an active tab, counting from just before the first.
  const auto selectNeighbour = [](int step) -> CommandHandler {
    // `step` is captured by value because the handler stays in the static table long after this
    // call has returned.
    return [step](App& self, const CommandCall&) -> Result<std::string> {
      const int count = static_cast<int>(self.state.Tabs.size());
      // An empty list has no neighbour, and the remainder below would divide by zero.
      if (count == 0) {
        return noAnswer();
      }
      const int index = model::Index(self.state, self.state.ActiveID);
      // Adding `count` first keeps the dividend from going negative when stepping back from the
      // first tab. With 5 tabs, index 0 and step -1 give 4 % 5 = 4, the last tab; index 4 and step
      // +1 give 10 % 5 = 0, the first.
      const int neighbour = (index + step + count) % count;
      return noAnswer(self.activate(self.state.Tabs[static_cast<size_t>(neighbour)].ID));
    };
  };
  static const CommandTable table = {
      {"new-tab",
       [](App& self, const CommandCall& c) -> Result<std::string> {
         return self.newTab(c.b, false);
       }},
      {"new-private-tab",
       [](App& self, const CommandCall&) -> Result<std::string> { return self.newTab("", true); }},
      {"select-tab",
       [](App& self, const CommandCall& c) { return noAnswer(self.activate(c.tabID)); }},
      {"next-tab", selectNeighbour(+1)},
      {"previous-tab", selectNeighbour(-1)},
      {"close-tab",
       [](App& self, const CommandCall& c) -> Result<std::string> {
         const model::Tab* tab = self.findTab(c.tabID);
         // An unknown ID takes this branch too, and closeTab then does nothing.
         if (!tab || !tab->Pinned) {
           self.closeTab(c.tabID, true);
           return noAnswer();
         }
         // A pinned tab stays in the list: it only loses its view.
         self.unload(c.tabID);
         // The first unpinned tab in list order takes over, or a new blank one when all tabs are
         // pinned.
         const auto unpinned =
             std::find_if(self.state.Tabs.begin(), self.state.Tabs.end(),
                          [](const model::Tab& candidate) { return !candidate.Pinned; });
         if (unpinned != self.state.Tabs.end()) {
           (void)self.activate(unpinned->ID);
         } else {
           self.newTab("", false);
         }
         return noAnswer();
       }},
      {"remove-pin",
       [](App& self, const CommandCall& c) -> Result<std::string> {
         // Closes the tab even while it is pinned. closeTab clears the pin on the copy it
         // remembers, so "reopen-tab" brings the page back unpinned.
         self.closeTab(c.tabID, true);
         return noAnswer();
       }},
      {"close-all-tabs",
       [](App& self, const CommandCall&) -> Result<std::string> {
         for (const std::string& id :
              unpinnedTabs(self.state, [](size_t, const model::Tab&) { return true; })) {
           self.closeTab(id, true);
         }
         return noAnswer();
       }},
      {"close-other-tabs",
       [](App& self, const CommandCall& c) -> Result<std::string> {
         for (const std::string& id : unpinnedTabs(
                  self.state, [&](size_t, const model::Tab& tab) { return tab.ID != c.tabID; })) {
           self.closeTab(id, true);
         }
         return noAnswer();
       }},
      {"close-tabs-below",
       [](App& self, const CommandCall& c) -> Result<std::string> {
         // Without the tab, every unpinned tab counts as below it.
         const int from = model::Index(self.state, c.tabID);
         // The comparison is signed because `from` is negative for an unknown tab. With `from` at
         // 2 in a list of five, the tabs at 3 and 4 close unless they are pinned.
         for (const std::string& id :
              unpinnedTabs(self.state, [&](size_t index, const model::Tab&) {
                return static_cast<int>(index) > from;
              })) {
           self.closeTab(id, true);
         }
         return noAnswer();
       }},
      {"reopen-tab",
       [](App& self, const CommandCall&) -> Result<std::string> {
         self.reopenTab();
         return noAnswer();
       }},
      {"duplicate-tab",
       [](App& self, const CommandCall& c) { return noAnswer(self.duplicateTab(c.tabID)); }},
      {"pin-tab",
       [](App& self, const CommandCall& c) -> Result<std::string> {
         model::Tab* tab = self.findTab(c.tabID);
         if (!tab) {
           return noAnswer();
         }
         if (tab->Private) {
           return Error("Private tabs cannot be pinned");
         }
         // The flag has to change before the reordering below, which is what gives the tab its new
         // place.
         tab->Pinned = !tab->Pinned;
         // The same order again: pinned tabs move to the front.
         std::vector<std::string> order;
         for (const model::Tab& each : self.state.Tabs) {
           order.push_back(each.ID);
         }
         model::Reorder(self.state, order);
         return noAnswer();
       }},
      {"reorder-tabs",
       [](App& self, const CommandCall& c) -> Result<std::string> {
         Result<Json> parsed = parseJson(c.b);
         std::vector<std::string> order;
         // A list of texts, each a tab's ID.
         if (parsed && parsed.value().is_array() && decodeJson(parsed.value(), order) &&
             model::Reorder(self.state, order)) {
           // The checks run left to right, so `order` reaches Reorder only after it decoded; text
           // that is not JSON, a value of another shape and an order that Reorder refuses all end
           // in the one error below.
           return noAnswer();
         }
         return Error("Invalid tab order");
       }},
      {"unload-tab",
       [](App& self, const CommandCall& c) -> Result<std::string> {
         self.unload(c.tabID);
         return noAnswer();
       }},
      {"schedule-unload",
       [](App& self, const CommandCall& c) -> Result<std::string> {
         const std::optional<std::int64_t> minutes = parseWholeNumber(c.b);
         // The empty case is tested before the number is read. "1" and "1440" pass; "0", "1441"
         // and "30m" are refused.
         if (!minutes || *minutes < 1 || *minutes > kMaxUnloadMinutes) {
           return Error("Choose a delay between 1 and 1440 minutes");
         }
         return noAnswer(self.scheduleUnload(c.tabID, std::chrono::minutes(*minutes)));
       }},
      {"cancel-unload",
       [](App& self, const CommandCall& c) -> Result<std::string> {
         // forgetUnload only drops the timer; the time shown in the tab's record has to be cleared
         // separately.
         self.forgetUnload(c.tabID);
         if (model::Tab* tab = self.findTab(c.tabID)) {
           tab->UnloadAt.clear();
         }
         return noAnswer();
       }},
      {"move-tab-to-window",
       [](App& self, const CommandCall& c) { return noAnswer(self.moveTabToWindow(c.tabID)); }},
  };
  return table;
}

void App::reopenTab() {
  if (tabLifecycle_.closed.empty()) {
    return;
  }
  // Closed tabs are kept newest last, so repeated calls bring them back in the reverse order of
  // closing.
  model::Tab tab = std::move(tabLifecycle_.closed.back());
  tabLifecycle_.closed.pop_back();
  // The reopened tab counts as a new one: under its fresh ID it has no entry in `loaded`, so
  // activate makes a view for it. The ID is copied below before the record is moved into the list.
  tab.ID = model::ID();
  tab.Unloaded = true;
  tab.Audible = false;
  const std::string id = tab.ID;
  state.Tabs.push_back(std::move(tab));
  (void)activate(id);  // loads it; a failure stays visible in the tab's error
}

Status App::duplicateTab(const std::string& id) {
  const model::Tab* original = findTab(id);
  // An unknown tab is not an error here; the command then just has no effect.
  if (!original) {
    return {};
  }
  model::Tab copy = model::NewTab(original->URL, original->Private);
  // The ID and address are copied now because `copy` is moved into the list next. That insertion
  // may also move the records in memory, so `original` must not be used after it.
  const std::string copyID = copy.ID;
  const std::string address = copy.URL;
  // The copy goes directly after its original: a tab at index 2 gets its duplicate at index 3.
  state.Tabs.insert(state.Tabs.begin() + model::Index(state, id) + 1, std::move(copy));
  if (host && tabLifecycle_.loaded.contains(id)) {
    // A related view shares the original's session, which matters for private tabs.
    const std::shared_ptr<App> keepAlive = shared_from_this();  // the host may re-enter us
    if (Status opened = host->AddRelatedTab(copyID, address, id); !opened) {
      return opened;
    }
    // Recorded before activate runs, which would otherwise load the copy a second time as an
    // ordinary tab. When the original has no view, this block is skipped and activate does that
    // ordinary load.
    tabLifecycle_.loaded.insert(copyID);
  }
  return activate(copyID);
}

}  // namespace pembrel::app
