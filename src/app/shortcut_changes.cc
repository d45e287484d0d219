// Shortcut customisations: stored once, then every window's list and every host's chord map
// follow, so a chord works the same in the front end and in the pages of every window.

#include "app/app.h"
#include "app/host_setup.h"
#include "model/shortcuts.h"

namespace pembrel::app {

namespace {

// The key record of the shortcuts editor: {"code", "ctrl", "alt", "shift"}.
Result<model::Key> decodeKey(const std::string& text) {
  Result<Json> parsed = parseJson(text);
  if (!parsed) {
    return parsed.error();
  }
  const auto invalid = [](const Error& reason) {
    return Error("The shortcut key is not valid: " + reason.message());
  };
  if (!parsed.value().is_object()) {
    return invalid(jsonTypeError("a key", parsed.value()));
  }
  model::Key key;
  if (Status decoded = model::decodeJson(parsed.value(), key); !decoded) {
    return invalid(decoded.error());
  }
  return key;
}

}  // namespace

Status App::changeShortcut(std::string_view name, const std::string& id, const std::string& key) {
  Result<std::vector<model::Shortcut>> changed = model::Shortcuts({});
  if (name == "set-shortcut") {
    std::optional<model::Key> chord;  // none clears the shortcut
    if (!key.empty()) {
      Result<model::Key> decoded = decodeKey(key);
      if (!decoded) {
        return decoded.error();
      }
      chord = decoded.value();
    }
    changed = model::SetShortcut(state.Shortcuts, id, chord);
  } else if (name == "reset-shortcut") {
    changed = model::ResetShortcut(state.Shortcuts, id);
  }
  if (!changed) {
    return changed.error();
  }
  const std::vector<model::Shortcut>& shortcuts = changed.value();

  App& rootApp = owner();
  if (Status saved = rootApp.store->Save("shortcuts", model::customisations(shortcuts)); !saved) {
    return saved;
  }
  std::vector<App*> everyWindow{&rootApp};
  for (App* other : rootApp.windowList().windows) {
    if (other != &rootApp && !other->lifecycle().shuttingDown) {
      everyWindow.push_back(other);
    }
  }
  for (App* each : everyWindow) {
    each->state.Shortcuts = shortcuts;
    if (each->host) {
      each->host->SetShortcuts(chordMap(shortcuts));
    }
    each->emit();  // only to a window that is still open
  }
  return {};
}

}  // namespace pembrel::app
