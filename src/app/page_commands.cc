// Commands about the page shown in a tab: history, reload, find, zoom, sound, picture-in-picture,
// printing and developer tools. They need the tab's view, so an unloaded tab is refused.

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/command_answer.h"
#include "app/text_numbers.h"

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

App::CommandAnswer App::pageCommand(const CommandCall& call) {
  using Action = Status (*)(App&, const std::string& id, const std::string& b);
  static const std::map<std::string_view, Action> actions = {
      {"back",
       [](App& self, const std::string& id, const std::string&) -> Status {
         return self.host->Back(id);
       }},
      {"forward",
       [](App& self, const std::string& id, const std::string&) -> Status {
         return self.host->Forward(id);
       }},
      {"reload",
       [](App& self, const std::string& id, const std::string&) -> Status {
         return self.host->Reload(id);
       }},
      {"stop",
       [](App& self, const std::string& id, const std::string&) -> Status {
         return self.host->Stop(id);
       }},
      {"devtools",
       [](App& self, const std::string& id, const std::string&) -> Status {
         return self.host->DevTools(id);
       }},
      {"print",
       [](App& self, const std::string& id, const std::string&) -> Status {
         return self.host->JS(id, "window.print()");
       }},
      {"find",
       [](App& self, const std::string& id, const std::string& b) -> Status {
         const auto [query, backward] = findRequest(b);
         return self.host->Find(id, query, backward);
       }},
      {"clear-cache",
       [](App& self, const std::string& id, const std::string&) -> Status {
         return self.host->ClearData(id, false);
       }},
      {"clear-site-data",
       [](App& self, const std::string& id, const std::string&) -> Status {
         return self.host->ClearData(id, true);
       }},
      {"pip",
       [](App& self, const std::string& id, const std::string&) -> Status {
         return self.toggleFloating(id);
       }},
      {"toggle-mute",
       [](App& self, const std::string& id, const std::string&) -> Status {
         return self.toggleMute(id);
       }},
      {"zoom",
       [](App& self, const std::string& id, const std::string& b) -> Status {
         Result<double> factor = parseNumber(b);
         if (!factor) {
           return factor.error();
         }
         return self.setZoom(id, factor.value());
       }},
      {"zoom-in",
       [](App& self, const std::string& id, const std::string&) -> Status {
         return self.setZoom(id, self.findTab(id)->Zoom + kZoomStep);
       }},
      {"zoom-out",
       [](App& self, const std::string& id, const std::string&) -> Status {
         return self.setZoom(id, self.findTab(id)->Zoom - kZoomStep);
       }},
      {"zoom-reset",
       [](App& self, const std::string& id, const std::string&) -> Status {
         return self.setZoom(id, 1);
       }},
  };
  const auto action = actions.find(call.name);
  if (action == actions.end()) {
    return std::nullopt;
  }
  if (!host || !findTab(call.tabID)) {
    return Error("No website is open");
  }
  if (!loaded.contains(call.tabID)) {
    if (call.name == "reload") {
      return noAnswer(activate(call.tabID));  // reloading a tab without a view loads it
    }
    return Error("Load this tab first");
  }
  return noAnswer(action->second(*this, call.tabID, call.b));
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
  if (Status set = host->SetMuted(id, muted); !set) {
    return set;
  }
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
  if (host && loaded.contains(id)) {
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
