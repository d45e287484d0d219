// Commands about the page shown in a tab: history, reload, find, zoom, sound, picture-in-picture,
// printing and developer tools. They need the tab's view, so an unloaded tab is refused.

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/command_answer.h"
#include "app/text_numbers.h"
#include "base/try.h"

namespace pembrel::app {

namespace {

constexpr double kMinZoom = 0.25;
constexpr double kMaxZoom = 5;
constexpr double kZoomStep = 0.1;

// The find bar sends {"query", "backward"}; any other text is searched for as it is.
std::pair<std::string, bool> findRequest(const std::string& b) {
  Result<Json> parsed = parseJson(b);
  if (parsed && parsed.value().is_object()) {
    std::string query;
    bool backward = false;
    if (readMember(parsed.value(), "query", query) &&
        readMember(parsed.value(), "backward", backward)) {
      return {query, backward};
    }
    // Not the find bar's object after all.
  }
  return {b, false};
}

// Whole percent steps, halves away from zero.
double roundedVolume(double volume) {
  return std::round(std::clamp(volume, 0.0, 1.0) * 100) / 100;
}

}  // namespace

const App::CommandTable& App::pageCommands() {
  // What a page command does to the tab's view once the tab is known to have one.
  using Action = std::function<Status(App&, const std::string& id, const std::string& b)>;
  // A page command needs the tab's view: without a host or the tab nothing is open, and an
  // unloaded tab is refused, except that reloading it loads it.
  const auto onPage = [](Action action) -> CommandHandler {
    return [action = std::move(action)](App& self, const CommandCall& c) -> Result<std::string> {
      if (!self.host || !self.findTab(c.tabID)) {
        return Error("No website is open");
      }
      if (!self.tabLifecycle().loaded.contains(c.tabID)) {
        if (c.name == "reload") {
          return noAnswer(self.activate(c.tabID));
        }
        return Error("Load this tab first");
      }
      return noAnswer(action(self, c.tabID, c.b));
    };
  };
  // "zoom-in" and "zoom-out": one step up or down from the tab's zoom.
  const auto zoomBy = [](double step) -> Action {
    return [step](App& self, const std::string& id, const std::string&) {
      return self.setZoom(id, self.findTab(id)->Zoom + step);
    };
  };
  // "clear-cache" and "clear-site-data": the engine's data of every site, or of the tab's.
  const auto clearData = [](bool site) -> Action {
    return [site](App& self, const std::string& id, const std::string&) {
      return self.host->ClearData(id, site);
    };
  };
  static const CommandTable table = {
      {"back", onPage([](App& self, const std::string& id, const std::string&) {
         return self.host->Back(id);
       })},
      {"forward", onPage([](App& self, const std::string& id, const std::string&) {
         return self.host->Forward(id);
       })},
      {"reload", onPage([](App& self, const std::string& id, const std::string&) {
         return self.host->Reload(id);
       })},
      {"stop", onPage([](App& self, const std::string& id, const std::string&) {
         return self.host->Stop(id);
       })},
      {"devtools", onPage([](App& self, const std::string& id, const std::string&) {
         return self.host->DevTools(id);
       })},
      {"print", onPage([](App& self, const std::string& id, const std::string&) {
         return self.host->JS(id, "window.print()");
       })},
      {"find", onPage([](App& self, const std::string& id, const std::string& b) {
         const auto [query, backward] = findRequest(b);
         return self.host->Find(id, query, backward);
       })},
      {"clear-cache", onPage(clearData(false))},
      {"clear-site-data", onPage(clearData(true))},
      {"pip", onPage([](App& self, const std::string& id, const std::string&) {
         return self.toggleFloating(id);
       })},
      {"toggle-mute", onPage([](App& self, const std::string& id, const std::string&) {
         return self.toggleMute(id);
       })},
      {"zoom", onPage([](App& self, const std::string& id, const std::string& b) -> Status {
         PEMBREL_ASSIGN_OR_RETURN(const double factor, parseNumber(b));
         return self.setZoom(id, factor);
       })},
      {"zoom-in", onPage(zoomBy(kZoomStep))},
      {"zoom-out", onPage(zoomBy(-kZoomStep))},
      {"zoom-reset", onPage([](App& self, const std::string& id, const std::string&) {
         return self.setZoom(id, 1);
       })},
  };
  return table;
}

Status App::setZoom(const std::string& id, double zoom) {
  if (!std::isfinite(zoom)) {
    return Error("Zoom must be a finite number");
  }
  zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  findTab(id)->Zoom = zoom;
  return host->SetZoom(id, zoom);
}

Status App::toggleMute(const std::string& id) {
  const bool muted = !findTab(id)->Muted;
  PEMBREL_TRY(host->SetMuted(id, muted));
  model::Tab* tab = findTab(id);
  tab->Muted = muted;
  // Unmuting a tab whose slider sits at zero would still be silent.
  if (!muted && tab->Volume <= 0) {
    tab->Volume = 1;
    return host->SetVolume(id, 1, true);
  }
  return {};
}

Status App::setVolume(const std::string& id, const std::string& json) {
  Result<Json> parsed = parseJson(json);
  double volume = 0;
  bool dragging = false;
  if (!parsed || !parsed.value().is_object() || !parsed.value().contains("volume") ||
      !parsed.value()["volume"].is_number()) {
    return Error("Invalid volume");
  }
  if (!readMember(parsed.value(), "volume", volume) ||
      !readMember(parsed.value(), "dragging", dragging)) {
    return Error("Invalid volume");
  }
  if (id.empty() || !findTab(id)) {
    return Error("Tab no longer exists");
  }
  volume = roundedVolume(volume);
  const bool silent = volume <= 0;
  findTab(id)->Volume = volume;
  if (host && tabLifecycle_.loaded.contains(id)) {
    // The slider keeps sending while it moves; only where it stops counts for later pages.
    (void)host->SetVolume(id, volume, !dragging);
    if (silent != findTab(id)->Muted) {
      (void)host->SetMuted(id, silent);
    }
  }
  findTab(id)->Muted = silent;
  if (!dragging) {
    schedulePersist();
    emit();
  }
  return {};
}

}  // namespace pembrel::app
