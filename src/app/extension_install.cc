// Installing an extension in two phases around the user's review: a store link or a chosen
// file becomes a staging folder and a review; the user's answer installs or drops it. One
// installation at a time in the whole process: the slot is `Installing`, shown in every window.

#include <algorithm>
#include <cctype>

#include "app/await_browser.h"
#include "app/engine_name.h"
#include "app/host_setup.h"
#include "base/files.h"
#include "base/id.h"
#include "base/json.h"
#include "extension/copy_folder.h"
#include "extension/crx.h"
#include "extension/install_folder.h"
#include "extension/store.h"
#include "extension/unpack.h"

namespace pembrel::app {

namespace fs = std::filesystem;

namespace {

// Used where the ID becomes known only after the package is read, or may have been taken during
// the review. beginInstall words its own refusal for a store link.
constexpr char kInstalledElsewhere[] =
    "This extension is already installed. Remove it before installing a newer version.";

// Best effort: errors are dropped, and a folder that was never created counts as nothing to
// remove, so failure paths may call it at any stage.
void removeFolder(const fs::path& folder) {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

// Picks between copying a whole folder and unpacking an archive. The name is compared in lower
// case, so "Manifest.JSON" matches too; std::tolower needs the unsigned char because a negative
// value is undefined behaviour.
bool isManifestFile(const fs::path& chosen) {
  std::string name = chosen.filename().string();
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name == "manifest.json";
}

// Folder stays unset here because it is known only once installExtension has named the final
// place. The ID may be empty for a chosen file until the engine supplies one.
model::Extension recordOf(const extension::Manifest& manifest) {
  model::Extension record;
  record.ID = manifest.ID;
  record.Name = manifest.Name;
  record.Version = manifest.Version;
  record.Summary = manifest.Description;
  record.Permissions = manifest.Permissions;
  record.WebsiteAccess = manifest.WebsiteAccess;
  record.OptionsPage = manifest.OptionsPage;
  record.ActionPage = manifest.ActionPage;
  record.Enabled = true;
  return record;
}

}  // namespace

// Built from the owner's profile, so every window shares one folder. Staging folders and installed
// ones are siblings in it, which installExtension relies on.
fs::path App::extensionsFolder() {
  return owner().profileDir / "Extensions";
}

// The pointer refers into state.Extensions and dangles once saveExtensions replaces that list, so
// use it within the same step on the application's thread.
const model::Extension* App::findExtension(std::string_view id) const {
  const auto found = std::find_if(state.Extensions.begin(), state.Extensions.end(),
                                  [id](const model::Extension& record) { return record.ID == id; });
  return found == state.Extensions.end() ? nullptr : &*found;
}

// Checks and claims the slot in one go, so it must run on the application's thread; otherwise two
// windows could both see it empty. For a chosen file the value is the word "file", so the real ID
// is compared later.
Status App::beginInstall(const std::string& id) {
  if (isSiteApp()) {
    return Error("Open Pembrel to install extensions");
  }
  if (!owner().state.Installing.empty()) {
    return Error(
        "Another extension is being installed. Finish that installation before starting "
        "another.");
  }
  if (findExtension(id)) {
    return Error(
        "This Chrome extension is already installed. Remove it before installing a newer "
        "version.");
  }
  setInstalling(id);
  return {};
}

// An empty value frees the slot. Store pages are refreshed last so that they see the new value.
void App::setInstalling(const std::string& value) {
  App& rootApp = owner();
  for (App* open : rootApp.windowList().windows) {
    // Closing windows are passed over, except the root, whose state is the one beginInstall
    // consults for the whole process.
    if (open != &rootApp && open->lifecycle().shuttingDown) {
      continue;
    }
    open->state.Installing = value;
    open->emit();
  }
  rootApp.state.Installing = value;  // also while the root's own window is closing
  updateStorePages();
}

// The frame shared by both sources: claim the slot on the application's thread, run `steps` on the
// caller's thread, then clean up. After a success the slot stays taken until the review is
// installed, cancelled or abandoned with its window.
Result<std::string> App::prepare(
    const std::string& id, const std::function<Result<std::string>(const Preparation&)>& steps) {
  Preparation step;
  // The window check, the claim and the cancellation token belong to one step. A window that
  // closes afterwards therefore finds `preparing` set and can cancel the work.
  const Status begun = shell::invokeSync(*app, [&]() -> Status {
    if (!window || lifecycle_.shuttingDown) {
      return CancellationToken::cancelledError();
    }
    if (Status slot = beginInstall(id); !slot) {
      return slot;
    }
    step.staging = extensionsFolder() / (".staging-" + newID());
    step.cancellation = extensionInstalls_.preparing = std::make_shared<CancellationToken>();
    step.transport = owner().extensionInstalls().storeTransport;
    return {};
  });
  // No endPreparation here: the slot was not claimed by this attempt, and freeing it would release
  // another installation's.
  if (!begun) {
    return begun.error();
  }
  if (Status made = makePrivateFolder(step.staging.parent_path()); !made) {
    endPreparation(step.staging, false);
    return made.error();
  }
  Result<std::string> review = steps(step);
  // A review that succeeded keeps its staging folder, which now belongs to the pending entry; a
  // failure removes the folder and frees the slot.
  endPreparation(step.staging, review.ok());
  return review;
}

// The link is parsed before the slot is taken, so a bad link leaves nothing to undo. Each later
// failure just returns, since prepare does the cleanup.
Result<std::string> App::prepareExtension(const std::string& link) {
  Result<std::string> id = extension::StoreID(link);
  if (!id) {
    return id.error();
  }
  return prepare(id.value(), [&](const Preparation& step) -> Result<std::string> {
    // The engine's version only tunes the service's answer; the service's default serves.
    const std::string address = extension::DownloadURL(id.value(), "");
    Result<std::string> package = extension::Download(*step.cancellation, address,
                                                      step.transport ? &*step.transport : nullptr);
    if (!package) {
      return package.error();
    }
    // Verification comes before unpacking, so a package that fails the check against the link's ID
    // never reaches the staging folder.
    Result<extension::VerifiedPackage> verified = extension::VerifyCRX(package.value(), id.value());
    if (!verified) {
      return verified.error();
    }
    if (Status unpacked = extension::Unpack(verified.value().archive, step.staging); !unpacked) {
      return unpacked.error();
    }
    Result<extension::Manifest> read =
        extension::Prepare(step.staging, verified.value().publicKey, uiLocale());
    if (!read) {
      return read.error();
    }
    return awaitReview(step.staging, false, read.value());
  });
}

// An empty string is a success without a review: the window closed or the user cancelled. The slot
// is claimed only after the choice, so an open dialog does not block installations elsewhere.
Result<std::string> App::chooseExtensionFile() {
  bool siteApp = false;
  shell::Window* dialogParent = nullptr;
  shell::invokeSync(*app, [&] {
    siteApp = isSiteApp();
    dialogParent = lifecycle_.shuttingDown ? nullptr : window;
  });
  if (siteApp) {
    return Error("Open Pembrel to install extensions");
  }
  if (!dialogParent) {
    return std::string();  // the window closed meanwhile: nothing to choose for
  }
  Result<std::string> chosen = dialogParent->chooseFile(
      "Install Extension", {{"Extensions (ZIP, CRX, or a folder's manifest.json)",
                             {"*.zip", "*.crx", "manifest.json"}}});
  if (!chosen) {
    return chosen.error();
  }
  if (chosen.value().empty()) {
    return std::string();  // cancelled
  }
  const fs::path file = chosen.value();
  return prepare("file", [&](const Preparation& step) -> Result<std::string> {
    // Choosing manifest.json means the unpacked extension around it: for "/x/ext/manifest.json"
    // the folder "/x/ext" is copied.
    const Status copied = isManifestFile(file)
                              ? extension::CopyFolder(file.parent_path(), step.staging)
                              : extension::UnpackFile(file, step.staging);
    if (!copied) {
      return copied.error();
    }
    Result<extension::Manifest> read = extension::Prepare(step.staging, std::nullopt, uiLocale());
    if (!read) {
      return read.error();
    }
    // The ID can be compared only now that the manifest is read. Without one there is nothing to
    // compare, and the engine names the extension during installation.
    const bool installed = !read.value().ID.empty() && shell::invokeSync(*app, [&] {
      return findExtension(read.value().ID) != nullptr;
    });
    if (installed) {
      return Error(kInstalledElsewhere);
    }
    return awaitReview(step.staging, true, read.value());
  });
}

// Parks the prepared extension under a new token and returns the review as JSON. The front end
// hands the token back to installExtension or cancelExtension.
Result<std::string> App::awaitReview(const fs::path& staging, bool fromFile,
                                     const extension::Manifest& read) {
  const std::string token = newID();
  const model::Extension record = recordOf(read);
  const bool stored = shell::invokeSync(*app, [&] {
    // Checked in the same step as the insertion: an entry added after cancelWindowExtensions had
    // swept the table would keep the slot taken with no window to answer it.
    if (!window || lifecycle_.shuttingDown) {
      return false;
    }
    owner().extensionInstalls().pending[token] = PendingExtension{this, staging, record, fromFile};
    return true;
  });
  if (!stored) {
    return CancellationToken::cancelledError();
  }
  // Members in name order; invalid UTF-8 in a manifest's texts is replaced, so encoding works.
  Json review = Json::object();
  review["detail"] = "This extension will be able to:\n\n" +
                     extension::Summary(read.Permissions, read.WebsiteAccess) +
                     "\n\nChrome extension compatibility varies. Install packages only from "
                     "developers you trust.";
  review["title"] = "Install " + read.Name + "?";
  review["token"] = token;
  return dumpJson(review);
}

// On failure the folder goes first and the slot is freed second, so the next installation starts
// after the cleanup. The cancellation token is dropped either way, as no work is left to cancel.
void App::endPreparation(const fs::path& staging, bool kept) {
  if (!kept) {
    removeFolder(staging);
  }
  shell::invokeSync(*app, [&] {
    extensionInstalls_.preparing.reset();
    if (!kept) {
      setInstalling("");
    }
  });
}

// Taking the entry out of the table makes this call the sole owner of the staging folder: a
// repeated install or a late cancel with the same token finds nothing.
Status App::installExtension(const std::string& token) {
  std::optional<PendingExtension> pending;
  shell::invokeSync(*app, [&] {
    auto& table = owner().extensionInstalls().pending;
    if (const auto found = table.find(token); found != table.end()) {
      pending = std::move(found->second);
      table.erase(found);
    }
  });
  // Returns before FreeSlot exists, so a stale token cannot free a slot that another installation
  // holds.
  if (!pending) {
    return Error("This installation is no longer available. Start it again.");
  }
  // Whatever happens below, the slot is free afterwards.
  struct FreeSlot {
    App& window;
    ~FreeSlot() {
      // The destructor runs on the caller's thread at every return below, so it has to hop to the
      // application's thread.
      shell::invokeSync(*window.app, [this] { window.setInstalling(""); });
    }
  } freeSlot{*this};

  model::Extension record = pending->record;
  // A store page may have installed the same extension meanwhile.
  const bool installed = !record.ID.empty() && shell::invokeSync(*app, [&] {
    return findExtension(record.ID) != nullptr;
  });
  if (installed) {
    removeFolder(pending->folder);
    return Error(kInstalledElsewhere);
  }
  // With an ID "abc" and a new identifier starting "1a2b3c4d" the folder is "abc-1a2b3c4d";
  // without an ID it is "file-1a2b3c4d". The suffix keeps it apart from a leftover folder of the
  // same extension.
  const std::string folderName =
      (record.ID.empty() ? "file" : record.ID) + "-" + newID().substr(0, 8);
  const fs::path folder = pending->folder.parent_path() / folderName;
  // The extension must be whole on the disk before the saved list names it.
  if (Status moved = extension::MoveIntoPlace(pending->folder, folder); !moved) {
    // A failed move may leave files on either side, so both folders are removed.
    removeFolder(pending->folder);
    removeFolder(folder);
    return moved.error();
  }

  Result<browser::Extension> added = addExtension(folder);
  // A store package must load under the ID the user reviewed. A chosen file may get any ID, which
  // is adopted below.
  if (added && !pending->file && added.value().ID != record.ID) {
    (void)removeLoadedExtension(added.value().ID);
    added = Error(otherIdentifierMessage(hosts));
  }
  // Covers both the engine's own failure and the ID mismatch, which has replaced `added` with an
  // error.
  if (!added) {
    removeFolder(folder);
    return added.error();
  }
  record.ID = added.value().ID;
  if (!added.value().Name.empty()) {
    record.Name = added.value().Name;
  }
  // Only the folder's name is recorded, not its full path; extensionsFolder supplies the rest.
  record.Folder = folderName;
  record.Error = added.value().Error;  // what the engine could not provide, for the settings page

  // The list is read, extended and saved in one step on the application's thread, so a change made
  // by another window meanwhile is not overwritten.
  const Status saved = shell::invokeSync(*app, [&] {
    std::vector<model::Extension> list = state.Extensions;
    list.push_back(record);
    return saveExtensions(list);
  });
  // Undone in reverse order: the engine lets go of the extension before its files are deleted.
  if (!saved) {
    (void)removeLoadedExtension(record.ID);
    removeFolder(folder);
    return saved.error();
  }
  return {};
}

// The slot is freed only when the token is still pending. A cancel that arrives after
// installExtension took the entry changes nothing, and the folder is deleted outside the
// application's thread.
void App::cancelExtension(const std::string& token) {
  std::optional<fs::path> staging;
  shell::invokeSync(*app, [&] {
    auto& table = owner().extensionInstalls().pending;
    if (const auto found = table.find(token); found != table.end()) {
      staging = found->second.folder;
      table.erase(found);
      setInstalling("");
    }
  });
  if (staging) {
    removeFolder(*staging);
  }
}

// Touches shared state directly, so it must run on the application's thread. Work still in
// preparation is only signalled; its own thread then removes the folder and frees the slot through
// endPreparation.
void App::cancelWindowExtensions() {
  if (extensionInstalls_.preparing) {
    extensionInstalls_.preparing->cancel();
  }
  App& rootApp = owner();
  std::vector<fs::path> abandoned;
  std::erase_if(rootApp.extensionInstalls().pending, [&](const auto& entry) {
    if (entry.second.window != this) {
      return false;
    }
    abandoned.push_back(entry.second.folder);
    return true;
  });
  // Without a pending entry the slot may belong to another window or to the preparation just
  // cancelled, so it is left alone.
  if (abandoned.empty()) {
    return;
  }
  setInstalling("");
  // Deleting folders can be slow, so it goes to the background queue, with the paths copied
  // because this call returns first.
  backgroundTasks().post([abandoned] {
    for (const fs::path& folder : abandoned) {
      removeFolder(folder);
    }
  });
}

// Saves before publishing: if the disk write fails, no window's list has changed and the caller
// can roll back. Needs the application's thread.
Status App::saveExtensions(const std::vector<model::Extension>& list) {
  App& rootApp = owner();
  // Load problems belong to this run only.
  std::vector<model::Extension> lasting = list;
  for (model::Extension& record : lasting) {
    record.Error.clear();
  }
  if (Status saved = rootApp.store->Save("extensions", lasting); !saved) {
    return saved;
  }
  for (App* open : rootApp.windowList().windows) {
    if (open != &rootApp && open->lifecycle().shuttingDown) {
      continue;
    }
    // Windows receive the full list, errors included, so the settings page can show them during
    // this run.
    open->state.Extensions = list;
    open->emit();
  }
  // Repeated for the root because it holds the shared list even when it is no longer among the
  // open windows.
  rootApp.state.Extensions = list;
  rootApp.hosts.SetPrivateExtensions(privateExtensions(list, extensionsFolder()));
  updateStorePages();
  return {};
}

// Turns the engine's callback into a result the caller waits for, so installExtension calls it
// outside its invokeSync steps.
Result<browser::Extension> App::addExtension(const fs::path& folder) {
  return awaitBrowser<browser::Extension>(
      [&](browser::Host& engine, std::function<void(Result<browser::Extension>)> done) {
        return engine.AddExtension(folder, std::move(done));
      });
}

// Unloads from the engine only; the saved list and the folder are left to the caller.
Status App::removeLoadedExtension(const std::string& id) {
  return awaitBrowser<void>([&](browser::Host& engine, std::function<void(Status)> done) {
    return engine.RemoveExtension(id, std::move(done));
  });
}

// Switches the extension in the engine only; the record's Enabled value is not touched here.
Status App::enableLoadedExtension(const std::string& id, bool enabled) {
  return awaitBrowser<void>([&](browser::Host& engine, std::function<void(Status)> done) {
    return engine.EnableExtension(id, enabled, std::move(done));
  });
}

Result<std::vector<browser::Extension>> App::loadedExtensions() {
  return awaitBrowser<std::vector<browser::Extension>>(
      [](browser::Host& engine, std::function<void(Result<std::vector<browser::Extension>>)> done) {
        return engine.Extensions(std::move(done));
      });
}

}  // namespace pembrel::app
