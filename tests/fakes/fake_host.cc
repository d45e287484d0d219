#include "fakes/fake_host.h"

#include <algorithm>

#include "base/base64.h"
#include "base/files.h"
#include "base/json.h"
#include "base/strings.h"
#include "browser/extension_errors.h"
#include "browser/shortcut_lookup.h"
#include "extension/crx.h"

namespace pembrel::fakes {

namespace {

std::string flag(bool value) {
  return value ? "1" : "0";
}

// What the engine makes of an unpacked folder: the identifier of the manifest's key, else one
// derived from the folder's path, and the manifest's name.
Result<browser::Extension> engineExtension(const std::filesystem::path& folder) {
  Result<std::string> text = readFile(folder / "manifest.json");
  if (!text) {
    return Error("WebView2 could not add the extension (HRESULT 0x80070002)");
  }
  Result<Json> manifest = parseJson(text.value());
  if (!manifest || !manifest.value().is_object()) {
    return Error("WebView2 could not add the extension (HRESULT 0x8007000d)");
  }
  browser::Extension loaded;
  loaded.Enabled = true;
  loaded.Name = manifest.value().value("name", "");
  std::optional<std::string> key;
  if (manifest.value().contains("key") && manifest.value()["key"].is_string()) {
    key = decodeBase64(manifest.value()["key"].get<std::string>());
  }
  loaded.ID = extension::idFromKey(key ? *key : folder.string());
  return loaded;
}

}  // namespace

FakeHost::FakeHost(FakeHostModule& module, browser::NativeWindow parentWindow,
                   std::filesystem::path data, browser::EventCallback callback)
    : parent(parentWindow),
      dataDir(std::move(data)),
      module_(module),
      callback_(std::move(callback)) {}

FakeHost::~FakeHost() {
  std::erase(module_.hosts, this);
}

void FakeHost::send(const browser::Event& event) {
  if (!closed && callback_) {
    callback_(event);
  }
}

bool FakeHost::keyPress(const std::string& id, const browser::Key& pressed, bool loading) {
  const std::string action = browser::shortcutAction(shortcuts, pressed, loading);
  if (action.empty()) {
    return false;
  }
  browser::Event event;
  event.Type = "shortcut";
  event.TabID = id;
  event.Action = action;
  send(event);
  return true;
}

std::vector<std::string> FakeHost::callsOf(std::string_view operation) const {
  std::vector<std::string> matching;
  for (const std::string& call : calls) {
    if (call == operation || call.starts_with(std::string(operation) + " ")) {
      matching.push_back(call);
    }
  }
  return matching;
}

bool FakeHost::hasTab(const std::string& id) const {
  return std::find(tabs.begin(), tabs.end(), id) != tabs.end();
}

std::optional<Error> FakeHost::failure(std::string_view operation) const {
  const auto found = failures.find(operation);
  if (found == failures.end()) {
    return std::nullopt;
  }
  return found->second;
}

Status FakeHost::check(std::string_view operation, const std::string& id) {
  if (std::optional<Error> error = failure(operation)) {
    return *error;
  }
  if (closed) {
    return Error("browser is closed");
  }
  if (!hasTab(id)) {
    return Error("tab is not ready");
  }
  return {};
}

void FakeHost::addTab(const std::string& id) {
  tabs.push_back(id);
  if (active.empty()) {
    active = id;
  }
}

Status FakeHost::AddTab(const std::string& id, const std::string& url, bool isPrivate) {
  record("AddTab " + id + " " + url + " private=" + flag(isPrivate));
  if (std::optional<Error> error = failure("AddTab")) {
    return *error;
  }
  if (closed) {
    return Error("browser is closed");
  }
  if (id.empty()) {
    return Error("empty tab ID");
  }
  if (hasTab(id)) {
    return Error("tab already exists");
  }
  addTab(id);
  return {};
}

Status FakeHost::Navigate(const std::string& id, const std::string& url) {
  record("Navigate " + id + " " + url);
  return check("Navigate", id);
}

Status FakeHost::Back(const std::string& id) {
  record("Back " + id);
  return check("Back", id);
}

Status FakeHost::Forward(const std::string& id) {
  record("Forward " + id);
  return check("Forward", id);
}

Status FakeHost::Reload(const std::string& id) {
  record("Reload " + id);
  return check("Reload", id);
}

Status FakeHost::Stop(const std::string& id) {
  record("Stop " + id);
  return check("Stop", id);
}

Status FakeHost::Activate(const std::string& id) {
  record("Activate " + id);
  if (Status ready = check("Activate", id); !ready) {
    return ready;
  }
  active = id;
  return {};
}

Status FakeHost::Focus(const std::string& id) {
  record("Focus " + id);
  return check("Focus", id);
}

Status FakeHost::CloseTab(const std::string& id) {
  record("CloseTab " + id);
  std::erase(tabs, id);
  if (active == id) {
    active.clear();
  }
  return {};
}

void FakeHost::Close() {
  if (closed) {
    return;
  }
  record("Close");
  closed = true;
  tabs.clear();
  active.clear();
}

void FakeHost::SetBounds(const browser::Bounds& content) {
  record("SetBounds " + formatNumber(content.X) + " " + formatNumber(content.Y) + " " +
         formatNumber(content.Width) + " " + formatNumber(content.Height));
  if (!closed) {
    bounds = content;
  }
}

void FakeHost::SetVisible(bool show) {
  record("SetVisible " + flag(show));
  if (!closed) {
    visible = show;
  }
}

Status FakeHost::MoveTabTo(const std::string& id, browser::Host* destination) {
  record("MoveTabTo " + id);
  if (Status ready = check("MoveTabTo", id); !ready) {
    return ready;
  }
  auto* target = dynamic_cast<FakeHost*>(destination);
  if (!target || target->closed) {
    return Error("destination window is closed");
  }
  if (target == this) {
    return {};
  }
  if (target->hasTab(id)) {
    return Error("destination already has this tab");
  }
  std::erase(tabs, id);
  if (active == id) {
    active.clear();
  }
  target->addTab(id);
  return target->Activate(id);
}

Status FakeHost::SetChromeRegions(const std::vector<browser::ChromeRegion>& list) {
  record("SetChromeRegions " + std::to_string(list.size()));
  if (std::optional<Error> error = failure("SetChromeRegions")) {
    return *error;
  }
  if (!closed) {
    regions = list;
  }
  return {};
}

Status FakeHost::SetDownloadDirectory(const std::string& folder) {
  record("SetDownloadDirectory " + folder);
  if (std::optional<Error> error = failure("SetDownloadDirectory")) {
    return *error;
  }
  downloadDirectory = folder;
  return {};
}

Status FakeHost::CancelDownload(const std::string& downloadID) {
  record("CancelDownload " + downloadID);
  if (std::optional<Error> error = failure("CancelDownload")) {
    return *error;
  }
  return Error("download does not exist");
}

Status FakeHost::AddExtension(const std::filesystem::path& folder,
                              std::function<void(Result<browser::Extension>)> done) {
  record("AddExtension " + folder.string());
  if (std::optional<Error> error = failure("AddExtension")) {
    return *error;
  }
  module_.answer("AddExtension", [module = &module_, folder, done](std::optional<Error> failed) {
    if (failed) {
      return done(*failed);
    }
    Result<browser::Extension> loaded = engineExtension(folder);
    if (!loaded) {
      return done(loaded.error());
    }
    if (module->assignedID) {
      loaded.value().ID = *module->assignedID;
    }
    loaded.value().Error = module->unsupportedNotice;
    std::erase_if(module->extensions,
                  [&](const browser::Extension& entry) { return entry.ID == loaded.value().ID; });
    module->extensions.push_back(loaded.value());
    done(loaded.value());
  });
  return {};
}

Status FakeHost::Extensions(std::function<void(Result<std::vector<browser::Extension>>)> done) {
  record("Extensions");
  if (std::optional<Error> error = failure("Extensions")) {
    return *error;
  }
  module_.answer("Extensions", [module = &module_, done](std::optional<Error> failed) {
    if (failed) {
      return done(*failed);
    }
    done(module->extensions);
  });
  return {};
}

Status FakeHost::RemoveExtension(const std::string& id, std::function<void(Status)> done) {
  record("RemoveExtension " + id);
  if (std::optional<Error> error = failure("RemoveExtension")) {
    return *error;
  }
  module_.answer("RemoveExtension", [module = &module_, id, done](std::optional<Error> failed) {
    if (failed) {
      return done(*failed);
    }
    browser::Extension* loaded = module->loadedExtension(id);
    if (!loaded) {
      return done(browser::extensionNotLoadedError());
    }
    std::erase_if(module->extensions,
                  [&](const browser::Extension& entry) { return entry.ID == id; });
    done({});
  });
  return {};
}

Status FakeHost::EnableExtension(const std::string& id, bool enabled,
                                 std::function<void(Status)> done) {
  record("EnableExtension " + id + " " + flag(enabled));
  if (std::optional<Error> error = failure("EnableExtension")) {
    return *error;
  }
  module_.answer("EnableExtension",
                 [module = &module_, id, enabled, done](std::optional<Error> failed) {
                   if (failed) {
                     return done(*failed);
                   }
                   browser::Extension* loaded = module->loadedExtension(id);
                   if (!loaded) {
                     return done(browser::extensionNotLoadedError());
                   }
                   loaded->Enabled = enabled;
                   done({});
                 });
  return {};
}

Status FakeHost::Find(const std::string& id, const std::string& query, bool backward) {
  record("Find " + id + " " + query + " backward=" + flag(backward));
  return check("Find", id);
}

Status FakeHost::SetZoom(const std::string& id, double factor) {
  record("SetZoom " + id + " " + formatNumber(factor));
  return check("SetZoom", id);
}

Status FakeHost::SetVolume(const std::string& id, double volume, bool persist) {
  record("SetVolume " + id + " " + formatNumber(volume) + " persist=" + flag(persist));
  return check("SetVolume", id);
}

Status FakeHost::SetMuted(const std::string& id, bool muted) {
  record("SetMuted " + id + " " + flag(muted));
  return check("SetMuted", id);
}

Status FakeHost::Source(const std::string& id) {
  record("Source " + id);
  Status ready = check("Source", id);
  if (ready && onSource) {
    onSource(id);
  }
  return ready;
}

Status FakeHost::ClearData(const std::string& id, bool site) {
  record("ClearData " + id + " site=" + flag(site));
  return check("ClearData", id);
}

Status FakeHost::DevTools(const std::string& id) {
  record("DevTools " + id);
  return check("DevTools", id);
}

Status FakeHost::JS(const std::string& id, const std::string& script) {
  record("JS " + id + " " + script);
  return check("JS", id);
}

Status FakeHost::Evaluate(const std::string& id, const std::string& script,
                          std::function<void(Result<std::string>)> done) {
  record("Evaluate " + id + " " + script);
  if (Status checked = check("Evaluate", id); !checked) {
    return checked;
  }
  if (evaluator) {
    if (std::optional<Result<std::string>> answer = evaluator(id, script)) {
      done(std::move(*answer));
      return {};
    }
  }
  evaluations.push_back({id, script, std::move(done)});
  return {};
}

void FakeHost::SetPermissions(const browser::Permissions& answers) {
  record("SetPermissions " + answers.Camera + " " + answers.Microphone + " " + answers.Location);
  permissions = answers;
}

Status FakeHost::AnswerPermission(const std::string& id, bool allow) {
  record("AnswerPermission " + id + (allow ? " allow" : " deny"));
  return check("AnswerPermission", id);
}

Status FakeHost::AddRelatedTab(const std::string& id, const std::string& url,
                               const std::string& openerID) {
  record("AddRelatedTab " + id + " " + url + " opener=" + openerID);
  if (std::optional<Error> error = failure("AddRelatedTab")) {
    return *error;
  }
  if (closed) {
    return Error("browser is closed");
  }
  addTab(id);
  return {};
}

void FakeHost::SetShortcuts(std::map<browser::Key, std::string> chords) {
  record("SetShortcuts " + std::to_string(chords.size()));
  shortcuts = std::move(chords);
}

FakeHost* FakeHostModule::hostIn(browser::NativeWindow parent) {
  for (FakeHost* host : hosts) {
    if (host->parent == parent) {
      return host;
    }
  }
  return nullptr;
}

Result<std::unique_ptr<browser::Host>> FakeHostModule::New(browser::NativeWindow parent,
                                                           const std::filesystem::path& dataDir,
                                                           browser::EventCallback callback) {
  if (failNew) {
    return *failNew;
  }
  auto host = std::make_unique<FakeHost>(*this, parent, dataDir, std::move(callback));
  hosts.push_back(host.get());
  return std::unique_ptr<browser::Host>(std::move(host));
}

void FakeHostModule::SetPrivateExtensions(std::vector<browser::PrivateExtension> allowed) {
  privateExtensions.push_back(std::move(allowed));
}

browser::Extension* FakeHostModule::loadedExtension(const std::string& id) {
  const auto found = std::find_if(extensions.begin(), extensions.end(),
                                  [&](const browser::Extension& entry) { return entry.ID == id; });
  return found == extensions.end() ? nullptr : &*found;
}

void FakeHostModule::answer(std::string_view operation,
                            std::function<void(std::optional<Error>)> deliver) {
  if (onExtensionCall) {
    onExtensionCall(std::string(operation));
  }
  std::optional<Error> failed;
  if (const auto found = extensionFailures.find(operation); found != extensionFailures.end()) {
    failed = found->second;
  }
  std::function<void()> reply = [deliver = std::move(deliver), failed] { deliver(failed); };
  if (holdAnswers) {
    held.push_back(std::move(reply));
  } else if (post) {
    post(std::move(reply));
  } else {
    reply();
  }
}

void FakeHostModule::releaseAnswers() {
  std::vector<std::function<void()>> waiting = std::move(held);
  held.clear();
  for (std::function<void()>& reply : waiting) {
    if (post) {
      post(std::move(reply));
    } else {
      reply();
    }
  }
}

void FakeHostModule::CleanPrivateProfiles(const std::filesystem::path& dataDir) {
  cleanedProfiles.push_back(dataDir);
}

}  // namespace pembrel::fakes
