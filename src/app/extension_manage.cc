// Installed extensions live in two places that must agree: the stored list with the unpacked
// folders, and the engine profile that has them loaded. Removing, switching, private-tab access,
// opening their pages, and the start-up check that loads the list into the engine.

#include "app/extension_manage.h"

#include <algorithm>

#include "app/await_browser.h"
#include "app/engine_name.h"
#include "base/id.h"
#include "browser/extension_errors.h"
#include "model/address.h"

namespace pembrel::app {

namespace fs = std::filesystem;

namespace {

constexpr char kNotInstalled[] = "This extension is no longer installed.";

// Works on its own copy of the list, so the caller's state stays as it was until saveExtensions is
// given the result.
std::vector<model::Extension> without(std::vector<model::Extension> list, const std::string& id) {
  std::erase_if(list, [&](const model::Extension& record) { return record.ID == id; });
  return list;
}

bool contains(const std::vector<model::Extension>& list, const std::string& id) {
  return std::any_of(list.begin(), list.end(),
                     [&](const model::Extension& record) { return record.ID == id; });
}

}  // namespace

// The list is saved first, then the engine unloads the extension, then its files go. A failed save
// therefore leaves engine and files untouched, and the folder is deleted only once the engine no
// longer has the extension loaded.
Status App::removeExtension(const std::string& id) {
  std::vector<model::Extension> kept;
  std::string folder;
  const Status saved = shell::invokeSync(*app, [&]() -> Status {
    const model::Extension* record = findExtension(id);
    if (!record) {
      return Error(kNotInstalled);
    }
    // Taken out before the save, because the record belongs to the list that is about to change
    // and the folder name is needed after it.
    folder = record->Folder;
    kept = state.Extensions;
    return saveExtensions(without(state.Extensions, id));
  });
  if (!saved) {
    return saved;
  }
  // An extension the engine does not have loaded counts as removed. After any other error the
  // engine may still hold it, so the earlier list is put back and the engine's error is returned.
  if (Status removed = removeLoadedExtension(id);
      !removed && !removed.error().is(browser::extensionNotLoadedError())) {
    shell::invokeSync(*app, [&] { (void)saveExtensions(kept); });
    return removed;
  }
  // An empty name must not get through: joined to extensionsFolder() it would name the folder of
  // all extensions, and remove_all would delete every one.
  if (!folder.empty()) {
    const fs::path path = extensionsFolder() / folder;
    std::error_code failed;
    fs::remove_all(path, failed);
    if (failed) {
      // Deleted at the next start instead.
      std::error_code ignored;
      // The new name matches the prefix cleanExtensionFolders deletes and no longer starts with
      // the extension's ID, so the start-up check cannot adopt the folder again.
      fs::rename(path, extensionsFolder() / (".removed-" + newID()), ignored);
    }
  }
  return {};
}

// The engine switches first and the list follows only on success, so a refused switch is not
// recorded. The record is copied out because the engine calls run outside the main-thread block.
Status App::enableExtension(const std::string& id, bool enabled) {
  std::optional<model::Extension> record;
  shell::invokeSync(*app, [&] {
    if (const model::Extension* found = findExtension(id)) {
      record = *found;
    }
  });
  if (!record) {
    return Error(kNotInstalled);
  }
  Status switched = enableLoadedExtension(id, enabled);
  if (!switched && switched.error().is(browser::extensionNotLoadedError())) {
    // The engine lost it: load it again; a freshly loaded extension is enabled.
    switched = reloadExtension(*record);
    if (switched && !enabled) {
      switched = enableLoadedExtension(id, false);
    }
  }
  if (!switched) {
    return switched;
  }
  // Starts from the current list rather than the earlier copy, so changes saved during the engine
  // calls survive. A successful switch also clears the stored error.
  return shell::invokeSync(*app, [&] {
    std::vector<model::Extension> list = state.Extensions;
    for (model::Extension& entry : list) {
      if (entry.ID == id) {
        entry.Enabled = enabled;
        entry.Error.clear();
      }
    }
    return saveExtensions(list);
  });
}

// Loads the unpacked folder into the engine again and leaves the stored list alone; callers save
// whatever has to change there.
Status App::reloadExtension(const model::Extension& record) {
  if (record.Folder.empty()) {
    return Error("This extension's files are missing. Remove it and install it again.");
  }
  Result<browser::Extension> added = addExtension(extensionsFolder() / record.Folder);
  if (!added) {
    return added.error();
  }
  // The stored record is found by its ID, so an extension that loads under another one could not
  // be managed through it. It is unloaded again and reported as an error.
  if (added.value().ID != record.ID) {
    (void)removeLoadedExtension(added.value().ID);
    return Error(otherIdentifierMessage(hosts));
  }
  return {};
}

// Changes only the stored flag and makes no engine call here. It uses state without invokeSync, so
// it belongs on the main thread.
Status App::allowInPrivate(const std::string& id, bool allowed) {
  std::vector<model::Extension> list = state.Extensions;
  const auto found = std::find_if(list.begin(), list.end(),
                                  [&](const model::Extension& record) { return record.ID == id; });
  if (found == list.end()) {
    return Error(kNotInstalled);
  }
  found->Private = allowed;
  return saveExtensions(list);
}

Status App::openExtension(const std::string& id, const std::string& which) {
  if (isSiteApp()) {
    return Error("Open Pembrel to use extensions");
  }
  const model::Extension* record = findExtension(id);
  if (!record) {
    return Error(kNotInstalled);
  }
  if (!record->Enabled) {
    return Error("Enable this extension before opening its controls.");
  }
  // Any value other than "action" selects the options page.
  const std::string& page = which == "action" ? record->ActionPage : record->OptionsPage;
  if (page.empty()) {
    return Error("This extension has no page to open.");
  }
  const std::string_view path = std::string_view(page).substr(page.find_first_not_of('/'));
  Result<std::string> address =
      model::ResolveAddress("chrome-extension://" + id + "/" + std::string(path), state.Settings);
  if (!address) {
    return address.error();
  }
  newTab(address.value(), false);
  return {};
}

void App::checkExtensions() {
  App& rootApp = owner();
  if (rootApp.extensionInstalls().checked || isSiteApp()) {
    return;
  }
  rootApp.extensionInstalls().checked = true;
  // Waits for the engine, so off the main thread. The controller stays until the check is done
  // and is let go on the main thread, where controllers end.
  rootApp.extensionInstalls().startThread([self = shared_from_this()]() mutable {
    self->checkLoadedExtensions();
    // Read before self is moved into the posted task, which then holds the thread's reference and
    // drops it on the main thread.
    shell::Application* application = self->app;
    application->post([last = std::move(self)] {});
  });
}

// Runs off the main thread, so the stored list is read and written only inside invokeSync. If the
// engine cannot list its extensions, nothing is changed.
void App::checkLoadedExtensions() {
  Result<std::vector<browser::Extension>> engine = loadedExtensions();
  if (!engine) {
    return;
  }
  std::vector<model::Extension> copy = shell::invokeSync(*app, [&] { return state.Extensions; });
  bool changed = false;
  for (model::Extension& record : copy) {
    const auto engineCopy =
        std::find_if(engine.value().begin(), engine.value().end(),
                     [&](const browser::Extension& entry) { return entry.ID == record.ID; });
    if (engineCopy != engine.value().end()) {
      // For the enabled switch the list wins and the engine is corrected; for errors, below, the
      // engine's text replaces the stored one.
      if (engineCopy->Enabled != record.Enabled) {
        (void)enableLoadedExtension(record.ID, record.Enabled);
      }
      if (engineCopy->Error != record.Error) {
        record.Error = engineCopy->Error;
        changed = true;
      }
    } else if (Status reloaded = reloadExtension(record); !reloaded) {
      record.Error = "Pembrel could not load this extension: " + reloaded.error().message();
      changed = true;
    } else if (!record.Enabled) {
      (void)enableLoadedExtension(record.ID, false);
    }
  }
  // The engine may hold extensions that the list lost; a folder named for one brings it back.
  std::vector<std::string> folders;
  std::error_code unreadable;
  for (const auto& entry : fs::directory_iterator(extensionsFolder(), unreadable)) {
    folders.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified; sorting makes the choice repeatable when several folders carry
  // the same ID.
  std::sort(folders.begin(), folders.end());
  for (const browser::Extension& engineCopy : engine.value()) {
    if (contains(copy, engineCopy.ID)) {
      continue;
    }
    const auto folder = std::find_if(folders.begin(), folders.end(), [&](const std::string& name) {
      // The dash keeps one ID from matching a longer one: "abc" finds "abc-1" but not "abcd-1".
      return name.starts_with(engineCopy.ID + "-");
    });
    if (folder != folders.end()) {
      // Only what the engine and the folder name tell is filled in; the other fields, private-tab
      // access among them, keep their defaults.
      model::Extension adopted;
      adopted.ID = engineCopy.ID;
      adopted.Name = engineCopy.Name;
      adopted.Enabled = engineCopy.Enabled;
      adopted.Folder = *folder;
      copy.push_back(std::move(adopted));
      changed = true;
    }
  }
  if (!changed) {
    return;
  }
  shell::invokeSync(*app, [&] {
    // The engine calls took time, so results are merged into the list as it is now. For entries
    // still present only the error is copied, which keeps a switch the user flipped meanwhile.
    std::vector<model::Extension> merged = state.Extensions;
    for (const model::Extension& record : copy) {
      const auto present =
          std::find_if(merged.begin(), merged.end(),
                       [&](const model::Extension& entry) { return entry.ID == record.ID; });
      if (present != merged.end()) {
        present->Error = record.Error;
      } else {
        merged.push_back(record);
      }
    }
    (void)saveExtensions(merged);
  });
}

// Must not run while an installation is being prepared, since its ".staging-" folder would be
// deleted too. A missing "Extensions" folder simply gives nothing to walk.
void cleanExtensionFolders(const fs::path& profileDir) {
  std::error_code unreadable;
  for (const auto& entry : fs::directory_iterator(profileDir / "Extensions", unreadable)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".staging-") || name.starts_with(".removed-")) {
      std::error_code ignored;
      fs::remove_all(entry.path(), ignored);
    }
  }
}

}  // namespace pembrel::app
