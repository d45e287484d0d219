// The tab lifecycle: tab records in the state and their views in the host, kept in step. Views
// are made lazily, when a tab is shown or navigated, so a restored session costs one view.

#include <algorithm>

#include "app/app.h"
#include "app/engine_name.h"
#include "base/strings.h"
#include "base/url.h"
#include "model/address.h"
#include "model/operations.h"

namespace pembrel::app {

namespace {

// What a tab is called before its page reports a title: the host name, or for an address
// without one (a file) the last element of its path. Nothing when the address does not parse.
std::optional<std::string> provisionalTitle(const std::string& address) {
  Result<Url> url = Url::parse(address);
  if (!url) {
    return std::nullopt;
  }
  if (!url.value().hostname().empty()) {
    return url.value().hostname();
  }
  std::string_view path = url.value().path;
  while (!path.empty() && path.back() == '/') {
    path.remove_suffix(1);
  }
  const size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.empty()) {
    return std::nullopt;
  }
  return std::string(last);
}

// Command-line arguments that name a page: web addresses and local HTML files.
bool opensAsTab(const std::string& argument) {
  if (argument.starts_with("http://") || argument.starts_with("https://")) {
    return true;
  }
  const std::string lower = toLowerAscii(argument);
  return lower.ends_with(".html") || lower.ends_with(".htm");
}

}  // namespace

Status App::loadTab(const std::string& id) {
  const model::Tab* tab = findTab(id);
  if (!tab) {
    return Error("Tab no longer exists");
  }
  const std::string url = tab->URL;
  const bool isPrivate = tab->Private;
  // The host may run the loop while it makes the view, so the controller can be re-entered
  // here: keep it alive and look the tab up again afterwards.
  const std::shared_ptr<App> keepAlive = shared_from_this();
  if (Status added = host->AddTab(id, url, isPrivate); !added) {
    return added;
  }
  tabLifecycle_.loaded.insert(id);
  tab = findTab(id);
  if (!tab) {
    // Closed while its view was being made.
    (void)host->CloseTab(id);
    tabLifecycle_.loaded.erase(id);
    return {};
  }
  if (!isPrivate) {
    checkExtensions();
  }
  // A restored tab gets back what the user set; failures only cost the setting.
  (void)host->SetZoom(id, tab->Zoom);
  (void)host->SetMuted(id, tab->Muted);
  if (tab->Volume < 1) {
    (void)host->SetVolume(id, tab->Volume, true);
  }
  return {};
}

std::string App::newTab(const std::string& address, bool isPrivate) {
  model::Tab tab = model::NewTab(address, isPrivate);
  const std::string id = tab.ID;
  state.Tabs.push_back(std::move(tab));
  state.ActiveID = id;
  (void)activate(id);  // a failed load stays visible in the tab's error
  return id;
}

Status App::activate(const std::string& id) {
  if (!findTab(id)) {
    return Error("Tab no longer exists");
  }
  if (id != state.ActiveID) {
    // Leaving a tab whose video floats: bring the user back when they leave picture-in-picture.
    watchIfFloating(state.ActiveID);
  }
  state.ActiveID = id;
  if (!host) {
    return {};
  }
  model::Tab* tab = findTab(id);
  if (!tabLifecycle_.loaded.contains(id) && !tab->URL.empty()) {
    tab->Unloaded = false;
    tab->Loading = true;
    if (Status load = loadTab(id); !load) {
      if (model::Tab* failed = findTab(id)) {
        failed->Error = load.error().message();
        failed->Loading = false;
      }
      return load;
    }
  }
  if (tabLifecycle_.loaded.contains(id)) {
    (void)host->Activate(id);
  }
  updateVisibility();
  keyboardToPage();
  schedulePersist();
  return {};
}

void App::closeTab(const std::string& id, bool remember) {
  const int index = model::Index(state, id);
  if (index < 0) {
    return;
  }
  const model::Tab tab = state.Tabs[static_cast<size_t>(index)];
  if (remember && !tab.Private && !tab.URL.empty()) {
    model::Tab kept = tab;
    kept.Pinned = false;
    kept.Audible = false;
    kept.UnloadAt.clear();
    tabLifecycle_.remember(std::move(kept));
  }
  forgetUnload(id);
  if (host && tabLifecycle_.loaded.contains(id)) {
    (void)host->CloseTab(id);
    tabLifecycle_.loaded.erase(id);
  }
  forgetPermissionPrompt(id);
  state.Tabs.erase(state.Tabs.begin() + model::Index(state, id));
  if (state.Tabs.empty()) {
    newTab("", false);
    return;
  }
  if (state.ActiveID == id) {
    const size_t next = std::min(static_cast<size_t>(index), state.Tabs.size() - 1);
    (void)activate(state.Tabs[next].ID);
  }
}

void App::unload(const std::string& id) {
  if (!findTab(id)) {
    return;
  }
  forgetUnload(id);
  if (host && tabLifecycle_.loaded.contains(id)) {
    (void)host->CloseTab(id);
    tabLifecycle_.loaded.erase(id);
  }
  model::Tab* tab = findTab(id);
  tab->Unloaded = true;
  tab->Loading = false;
  tab->Audible = false;
  tab->UnloadAt.clear();
  forgetPermissionPrompt(id);
  updateVisibility();
  if (id == state.ActiveID) {
    keyboardToPage();  // its view went with the keyboard
  }
}

Status App::scheduleUnload(const std::string& id, std::chrono::minutes delay) {
  model::Tab* tab = findTab(id);
  if (!tab) {
    return Error("Tab no longer exists");
  }
  forgetUnload(id);
  const Time due = Time::now().addSeconds(std::chrono::seconds(delay).count());
  tab->UnloadAt = due.toRfc3339Seconds();
  tabLifecycle_.timers[id] = ScheduledUnload{
      app->startTimer(delay, [this, id] { later([id](App& self) { self.unloadDue(id); }); }), due};
  return {};
}

void App::forgetUnload(const std::string& id) {
  tabLifecycle_.timers.erase(id);  // destroying the timer stops it
}

void App::unloadDue(const std::string& id) {
  if (lifecycle_.shuttingDown) {
    return;
  }
  const model::Tab* tab = findTab(id);
  if (tab && state.Settings.CloseAfterUnload && !tab->Pinned) {
    closeTab(id, false);
  } else {
    unload(id);
  }
  tabLifecycle_.timers.erase(id);
  schedulePersist();
  emit();
}

Status App::navigate(const std::string& text) {
  PEMBREL_ASSERT_ON_THREAD(mainThread);
  Result<std::string> resolved = model::ResolveAddress(text, state.Settings);
  if (!resolved) {
    return resolved.error();
  }
  const std::string& address = resolved.value();
  if (!findTab(state.ActiveID)) {
    newTab("", false);
  }
  const std::string id = state.ActiveID;
  model::Tab* tab = findTab(id);
  tab->URL = address;
  tab->Error.clear();
  tab->Unloaded = false;
  tab->Loading = true;
  if (std::optional<std::string> title = provisionalTitle(address)) {
    tab->Title = std::move(*title);
  }
  if (!host) {
    return Error(engineName(hosts) + " is not ready");
  }
  const Status result =
      tabLifecycle_.loaded.contains(id) ? host->Navigate(id, address) : loadTab(id);
  if (!result) {
    if (model::Tab* failed = findTab(id)) {
      failed->Error = result.error().message();
      failed->Loading = false;
    }
  }
  (void)host->Activate(id);
  updateVisibility();
  keyboardToPage();
  schedulePersist();
  emit();
  return result;
}

void App::openArguments(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument.empty() || argument.starts_with("-") || !opensAsTab(argument)) {
      continue;
    }
    const auto open = std::find_if(state.Tabs.begin(), state.Tabs.end(),
                                   [&](const model::Tab& tab) { return tab.URL == argument; });
    if (open != state.Tabs.end()) {
      (void)activate(open->ID);
      continue;
    }
    const model::Tab* active = findTab(state.ActiveID);
    if (!active || !active->URL.empty()) {
      newTab("", false);
    }
    (void)navigate(argument);  // a refused address leaves the blank tab, as typing it would
  }
  emit();
}

std::string App::newRelatedTab(const std::string& address, bool isPrivate,
                               const std::string& openerID) {
  model::Tab tab = model::NewTab(address, isPrivate);
  const std::string id = tab.ID;
  state.Tabs.push_back(std::move(tab));
  if (host) {
    const std::shared_ptr<App> keepAlive = shared_from_this();  // the host may re-enter us
    if (Status opened = host->AddRelatedTab(id, address, openerID); opened) {
      tabLifecycle_.loaded.insert(id);
    } else if (model::Tab* failed = findTab(id)) {
      failed->Error = opened.error().message();
    }
  }
  (void)activate(id);  // when the related opening failed, this loads it as an ordinary tab
  return id;
}

Status App::Navigate(const shell::CallContext& context, const std::string& text) {
  return shell::invokeSync(*app, [&] { return target(context).navigate(text); });
}

}  // namespace pembrel::app
