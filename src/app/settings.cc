// Settings changes from the front end: checked, then shared with every window.

#include <algorithm>

#include "app/app.h"
#include "app/host_setup.h"
#include "model/address.h"
#include "model/operations.h"

namespace pembrel::app {

namespace {

bool isOneOf(const std::string& value, std::initializer_list<const char*> allowed) {
  return std::any_of(allowed.begin(), allowed.end(),
                     [&](const char* candidate) { return value == candidate; });
}

bool isPermissionAnswer(const std::string& value) {
  return isOneOf(value, {"ask", "allow", "deny"});
}

}  // namespace

// Each check that can refuse the change, the host's included, comes before state.Settings is
// assigned, so a refusal leaves the stored settings as they were. Only an accepted change is
// shared, scheduled for saving and published.
Status App::updateSettings(model::Settings settings) {
  PEMBREL_ASSERT_ON_THREAD(mainThread);
  if (!isOneOf(settings.TabLayout, {"sidebar", "top"})) {
    return Error("Unknown tab layout");
  }
  if (!isOneOf(settings.Theme, {"system", "light", "dark"})) {
    return Error("Unknown appearance");
  }
  // The template counts only while the custom engine is chosen; with another engine it is stored
  // unchecked.
  if (settings.SearchEngine == "custom" && !model::ValidSearchTemplate(settings.CustomSearchURL)) {
    return Error("Custom search must be an HTTP(S) URL with %s in its path or query");
  }
  if (!isPermissionAnswer(settings.Camera) || !isPermissionAnswer(settings.Microphone) ||
      !isPermissionAnswer(settings.Location)) {
    return Error("Website permissions must be Ask, Allow, or Deny");
  }
  // A width out of range is corrected, not refused: 100 becomes 205 and 500 becomes 400.
  settings.SidebarWidth = std::clamp(settings.SidebarWidth, 205, 400);
  // The window's size is the window's business, not the front end's.
  settings.WindowWidth = state.Settings.WindowWidth;
  settings.WindowHeight = state.Settings.WindowHeight;
  settings.WindowMaximized = state.Settings.WindowMaximized;
  // An empty directory means no change, so the current one is filled in before the path is
  // checked.
  if (settings.DownloadDirectory.empty()) {
    settings.DownloadDirectory = state.Settings.DownloadDirectory;
  }
  if (!model::cleanAbsolutePath(settings.DownloadDirectory)) {
    return Error("The download directory must be an absolute path");
  }
  // Without a host the values are only stored; start() hands them over once it has created one.
  if (host) {
    if (Status folder = host->SetDownloadDirectory(settings.DownloadDirectory); !folder) {
      return folder;
    }
    host->SetPermissions(permissions(settings));
  }
  state.Settings = std::move(settings);
  if (window) {
    window->setAlwaysOnTop(state.Settings.AlwaysOnTop);
  }
  syncShared("settings");
  schedulePersist();
  emit();
  return {};
}

// updateSettings must run on the main thread, and the caller waits here for its answer.
Status App::UpdateSettings(const shell::CallContext& context, const model::Settings& settings) {
  return shell::invokeSync(*app, [&] { return target(context).updateSettings(settings); });
}

}  // namespace pembrel::app
