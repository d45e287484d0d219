// Commands about the browser's lists: saved links and folders, history, downloads, and the
// pages of installed extensions.

#include <algorithm>
#include <set>

#include "app/app.h"
#include "app/command_answer.h"
#include "app/text_numbers.h"
#include "base/strings.h"
#include "model/operations.h"

namespace pembrel::app {

namespace {

// Further back than any visit can be: RFC 3339 ends at the year 9999.
constexpr std::int64_t kMaxHistoryDays = 4'000'000;

// The result points into state.Downloads, so it holds only until that list changes; null means no
// entry has the id.
const model::Download* findDownload(const model::State& state, const std::string& id) {
  const auto found =
      std::find_if(state.Downloads.begin(), state.Downloads.end(),
                   [&](const model::Download& download) { return download.ID == id; });
  return found == state.Downloads.end() ? nullptr : &*found;
}

// The entry and, folder by folder, everything inside it.
void removeSaved(std::vector<model::SavedLink>& saved, const std::string& id) {
  std::set<std::string> removed{id};
  // One pass is not enough, because an entry may stand in the list before the folder that holds
  // it. With the order C (in B), B (in A), A, removing A finds B in the first pass and C in the
  // second; the third finds nothing and ends the loop.
  for (bool more = true; more;) {
    more = false;
    for (const model::SavedLink& link : saved) {
      // Ids already collected do not count as progress, so the loop ends even if two folders name
      // each other as parent.
      if (removed.contains(link.ParentID) && !removed.contains(link.ID)) {
        removed.insert(link.ID);
        more = true;
      }
    }
  }
  // Erasing waits until the set is complete, since the passes above need the parent ids of the
  // whole list.
  std::erase_if(saved, [&](const model::SavedLink& link) { return removed.contains(link.ID); });
}

void clearHistory(std::vector<model::Visit>& history, const std::string& days) {
  const std::optional<std::int64_t> count = parseWholeNumber(days);
  // Text that is not a whole number, and any count below 1, clears everything: "0" empties the
  // history, "7" goes on to the cutoff below.
  if (!count || *count < 1) {
    history.clear();
    return;
  }
  // The limit is applied before the cast, so a huge count cannot overflow the int: 5,000,000
  // becomes 4,000,000. A visit exactly at the cutoff stays.
  const Time since = Time::now().addLocalDays(-static_cast<int>(std::min(*count, kMaxHistoryDays)));
  std::erase_if(history, [&](const model::Visit& visit) { return visit.VisitedAt < since; });
}

}  // namespace

const App::CommandTable& App::libraryCommands() {
  // Built once and shared by every App: the handlers capture nothing and get their App and
  // arguments with each call.
  static const CommandTable table = {
      {"save-link",
       [](App& self, const CommandCall& c) {
         const model::Tab* tab = self.findTab(c.tabID);
         if (!tab || tab->URL.empty()) {
           return noAnswer();
         }
         // A toggle: saving a saved page forgets it.
         std::vector<model::SavedLink>& saved = self.state.Saved;
         // Folders are stored with an empty URL; the check above has ruled out an empty tab URL,
         // so a folder can never match here.
         const auto existing =
             std::find_if(saved.begin(), saved.end(),
                          [&](const model::SavedLink& link) { return link.URL == tab->URL; });
         if (existing != saved.end()) {
           saved.erase(existing);
         } else {
           saved.push_back(model::SavedLink{model::ID(), "", tab->Title, tab->URL, false});
         }
         return noAnswer();
       }},
      {"new-folder",
       [](App& self, const CommandCall& c) -> Result<std::string> {
         // Trimmed before the check, so a name of nothing but spaces is refused too.
         const std::string name(trimSpace(c.b));
         if (name.empty()) {
           return Error("Enter a folder name");
         }
         std::vector<model::SavedLink>& saved = self.state.Saved;
         // Here tabID carries the id of the folder to create in. If it names no entry, or a link
         // instead of a folder, the new folder goes to the top level, with an empty parent id.
         const bool inFolder = std::any_of(
             saved.begin(), saved.end(),
             [&](const model::SavedLink& link) { return link.Folder && link.ID == c.tabID; });
         saved.push_back(model::SavedLink{model::ID(), inFolder ? c.tabID : "", name, "", true});
         return noAnswer();
       }},
      {"rename-saved",
       [](App& self, const CommandCall& c) -> Result<std::string> {
         const std::string title(trimSpace(c.b));
         if (title.empty()) {
           return Error("Enter a name");
         }
         // An id that matches nothing changes nothing and still counts as success.
         for (model::SavedLink& link : self.state.Saved) {
           if (link.ID == c.tabID) {
             link.Title = title;
           }
         }
         return noAnswer();
       }},
      {"move-saved",
       [](App& self, const CommandCall& c) -> Result<std::string> {
         if (!model::MoveSaved(self.state, c.tabID, c.b)) {
           return Error("A folder cannot be moved into itself or its descendants");
         }
         return noAnswer();
       }},
      {"remove-saved",
       [](App& self, const CommandCall& c) {
         removeSaved(self.state.Saved, c.tabID);
         return noAnswer();
       }},
      {"delete-history",
       [](App& self, const CommandCall& c) {
         // Here tabID is the id of one visit, so other visits to the same address stay.
         std::erase_if(self.state.History,
                       [&](const model::Visit& visit) { return visit.ID == c.tabID; });
         return noAnswer();
       }},
      {"clear-history",
       [](App& self, const CommandCall& c) {
         clearHistory(self.state.History, c.b);
         return noAnswer();
       }},
      {"open-download",
       [](App& self, const CommandCall& c) -> Result<std::string> {
         const model::Download* download = findDownload(self.state, c.tabID);
         if (!download) {
           return noAnswer();
         }
         // Checked here because the entry is listed while its file is still being written; any
         // state but "completed" is refused.
         if (download->State != "completed") {
           return Error("Wait for this download to finish");
         }
         return noAnswer(self.openPath(download->Path, false));
       }},
      {"show-download",
       [](App& self, const CommandCall& c) {
         const model::Download* download = findDownload(self.state, c.tabID);
         // Unlike open-download this does not look at the state, so an unfinished download can be
         // shown as well.
         return download ? noAnswer(self.openPath(download->Path, true)) : noAnswer();
       }},
      {"cancel-download",
       [](App& self, const CommandCall& c) -> Result<std::string> {
         // Nothing of this window downloads it: saying nothing would look like a cancel.
         if (!self.host || !findDownload(self.state, c.tabID)) {
           return Error("Download no longer exists");
         }
         // Only the host is told; the entry in state.Downloads is not changed here.
         return noAnswer(self.host->CancelDownload(c.tabID));
       }},
      {"clear-downloads",
       [](App& self, const CommandCall&) {
         // Running downloads keep their entries, because cancel-download refuses an id it cannot
         // find in this list.
         std::erase_if(self.state.Downloads, [](const model::Download& download) {
           return download.State != "downloading";
         });
         return noAnswer();
       }},
      {"default-download-directory",
       [](App& self, const CommandCall&) -> Result<std::string> {
         const std::string folder = model::Defaults().DownloadDirectory;
         // The host first: the setting must name the folder downloads really go to.
         if (self.host) {
           // When the host refuses the folder, the handler returns before the setting is touched,
           // so the old folder stays in both places. Without a host only the setting changes.
           if (Status set = self.host->SetDownloadDirectory(folder); !set) {
             return set.error();
           }
         }
         self.state.Settings.DownloadDirectory = folder;
         self.syncShared("settings");
         return noAnswer();
       }},
      {"extension-open",
       [](App& self, const CommandCall& c) {
         // The extension is named by `a` itself, never by the active tab.
         return noAnswer(self.openExtension(c.a, c.b));
       }},
  };
  return table;
}

}  // namespace pembrel::app
