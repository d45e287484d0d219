// Site apps: "make-app" copies the browser into an app of its own with a launcher, and
// "make-app-window" opens the "Make an App" window that asks for one.

#include "app/app.h"
#include "app/command_answer.h"
#include "app/favicons.h"
#include "app/site_apps.h"
#include "base/files.h"
#include "base/id.h"
#include "base/try.h"
#include "model/address.h"

namespace pembrel::app {

namespace {

constexpr int kMakeAppWidth = 430;
constexpr int kMakeAppHeight = 548;

}  // namespace

Result<std::string> App::makeApp(const shell::CallContext& context, const std::string& json) {
  if (!desktop) {
    return Error("Pembrel has no desktop to put an app on");
  }
  Result<SiteAppRequest> request = readSiteAppRequest(json);
  if (!request) {
    return request.error();
  }
  // The address is read as the calling window reads what the user types.
  const model::Settings settings =
      shell::invokeSync(*app, [&] { return target(context).state.Settings; });
  Result<std::string> url = model::ResolveAddress(request.value().url, settings);
  if (!url) {
    return url.error();
  }
  if (Status web = checkAppAddress(url.value()); !web) {
    return web.error();
  }
  AppManifest made;
  made.ID = newID();
  made.Name = request.value().name;
  made.URL = url.value();
  made.SeparateProfile = request.value().separateProfile;

  // Copying the program takes a while: it happens here, on the caller's thread, never on the
  // main thread.
  Result<std::filesystem::path> apps = desktop->appsFolder();
  if (!apps) {
    return apps.error();
  }
  Result<std::filesystem::path> program = writeSiteApp(made, apps.value(), desktop->executable());
  if (!program) {
    return program.error();
  }
  std::optional<Error> shortcutFailed;
  if (request.value().desktopShortcut) {
    shell::DesktopShortcut shortcut{made.Name, made.ID, program.value(), {}};
    if (Result<std::string> icon = readFile(faviconFile(faviconDir, faviconOrigin(made.URL)));
        icon) {
      shortcut.icon = std::move(icon.value());
    }
    if (Status placed = desktop->createDesktopShortcut(shortcut); !placed) {
      shortcutFailed =
          Error::wrap("The app is ready, but Pembrel could not put its shortcut on the desktop: %w",
                      placed.error());
    }
  }
  const Status shown = desktop->openPath(program.value().string(), true);
  if (shortcutFailed) {
    return *shortcutFailed;
  }
  if (!shown) {
    return shown.error();
  }
  return program.value().parent_path().string();
}

void App::openMakeAppWindow(const std::string& name, const std::string& url) {
  App& rootApp = owner();
  const std::string page = makeAppPage(name, url);
  const bool onTop = state.Settings.AlwaysOnTop;
  if (shell::Window* existing = rootApp.windowList().makeAppWindow) {
    existing->setUrl(page);
    existing->setAlwaysOnTop(onTop);
    existing->show();
    existing->restore();
    existing->focus();
    return;
  }
  shell::WindowOptions options;
  options.name = "Pembrel-make-app-" + newID();
  options.title = "Make an App";
  options.width = kMakeAppWidth;
  options.height = kMakeAppHeight;
  options.resizable = false;
  options.frameless = true;
  options.background = shell::Colour{245, 245, 246, 255};
  options.alwaysOnTop = onTop;
  options.contextMenu = false;
  options.url = page;
  shell::Window& created = app->createWindow(options);
  rootApp.windowList().makeAppWindow = &created;
  created.setClosingHook([weakRoot = rootApp.weak_from_this(), closing = &created] {
    // Only the remembered window: a later one may already have taken its place.
    if (const std::shared_ptr<App> alive = weakRoot.lock();
        alive && alive->windowList().makeAppWindow == closing) {
      alive->windowList().makeAppWindow = nullptr;
    }
  });
}

const App::CommandTable& App::siteAppCommands() {
  static const CommandTable table = {
      {"make-app-window",
       [](App& self, const CommandCall& c) -> Result<std::string> {
         PEMBREL_ASSIGN_OR_RETURN(const auto details, readAppDetails(c.b));
         self.openMakeAppWindow(details.first, details.second);
         return noAnswer();
       }},
  };
  return table;
}

}  // namespace pembrel::app
