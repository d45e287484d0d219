#include "model/store.h"

#include <utility>

#include "base/files.h"
#include "base/json.h"
#include "model/address.h"
#include "model/operations.h"
#include "model/shortcuts.h"

namespace pembrel::model {

namespace fs = std::filesystem;

namespace {

// Two spaces per level and a final line feed: the files stay readable and diff well when a user
// has to repair one by hand.
template <StoredRecord Record>
std::string encodeStored(const Record& value) {
  return dumpJson(toJson(value), 2) + "\n";
}

// The JSON reader reports numbers too large for a double ("1e400") with an exception of its own
// that the parse helper lets through; a damaged file must never end the program.
Result<Json> parseStored(std::string_view bytes) {
  try {
    return parseJson(bytes);
  } catch (const Json::exception&) {
    return Error("The data is not valid JSON (a number is out of range).");
  }
}

// A stored tab as it comes back: never private, never a duplicate, with an address the browser
// may open, not loaded yet and with zoom and volume in range. Nothing when it must be dropped.
std::optional<Tab> restoredTab(Tab tab, const Settings& settings, std::set<std::string>& taken) {
  if (tab.Private || (!tab.ID.empty() && taken.contains(tab.ID))) {
    return std::nullopt;
  }
  if (tab.ID.empty()) {
    tab.ID = ID();
  }
  if (!tab.URL.empty()) {
    Result<std::string> address = ResolveAddress(tab.URL, settings);
    if (!address) {
      return std::nullopt;
    }
    tab.URL = std::move(address).value();
  }
  taken.insert(tab.ID);
  tab.Unloaded = !tab.URL.empty();
  tab.Loading = false;
  tab.Audible = false;
  tab.Error.clear();
  if (!(tab.Zoom >= 0.25 && tab.Zoom <= 5)) {
    tab.Zoom = 1;
  }
  tab.Volume = RestoredVolume(tab);
  return tab;
}

// Pinned tabs are saved on their own, as tabs to load again when selected.
std::vector<Tab> savedPins(const std::vector<Tab>& tabs) {
  std::vector<Tab> pins;
  for (const Tab& tab : tabs) {
    if (!tab.Pinned || tab.Private) {
      continue;
    }
    Tab pin = tab;
    pin.Unloaded = true;
    pin.Loading = false;
    pin.Audible = false;
    pin.Error.clear();
    pin.UnloadAt.clear();
    pins.push_back(std::move(pin));
  }
  return pins;
}

}  // namespace

template <StoredRecord Record>
Result<Record> decodeStoredValue(std::string_view bytes, const Record* destination) {
  if (destination == nullptr) {
    return Error("storage destination must be a non-nil pointer");
  }
  const Result<Json> parsed = parseStored(bytes);
  if (!parsed) {
    return parsed.error();
  }
  Record fresh = *destination;
  try {
    decodeJson(parsed.value(), fresh);
  } catch (const JsonTypeError& error) {
    return Error("The stored data does not have the expected form (" + error.message + ").");
  }
  return fresh;
}

Store::Store(fs::path folder) : dir(std::move(folder)) {}

fs::path Store::file(std::string_view name, std::string_view suffix) const {
  return dir / (std::string(name) + std::string(suffix));
}

template <StoredRecord Record>
Status Store::Load(std::string_view name, Record& destination) {
  std::optional<Record> decoded;
  const std::lock_guard lock(mu);
  Status status = load(name, [&](std::string_view bytes) -> Status {
    Result<Record> result = decodeStoredValue(bytes, &destination);
    if (!result) {
      return result.error();
    }
    decoded = std::move(result).value();
    return {};
  });
  if (status && decoded) {
    destination = std::move(*decoded);
  }
  return status;
}

Status Store::load(std::string_view name, const std::function<Status(std::string_view)>& decode) {
  const fs::path primaryPath = file(name, ".json");
  Result<std::string> primary = readFile(primaryPath);
  Status primaryStatus = primary ? decode(primary.value()) : Status(primary.error());
  if (primaryStatus) {
    blocked.erase(std::string(name));
    return {};
  }
  const Error& firstError = primaryStatus.error();
  const bool primaryMissing = !primary && isNotFound(primary.error());

  Result<std::string> backup = readFile(file(name, ".backup.json"));
  if (primaryMissing && !backup && isNotFound(backup.error())) {
    return {};  // nothing was ever saved
  }
  if (!backup || !decode(backup.value())) {
    blocked.emplace(name);
    return Error::wrap(
        std::string(name) + " cannot be read; its original files have been preserved: %w",
        firstError);
  }

  // The backup is good: keep the damaged bytes for the user, then put the backup in place. If
  // either write fails the record stays blocked, so that a later save cannot replace the good
  // backup with defaults or the damaged file without its copy.
  Status repaired;
  if (primary && !primary.value().empty()) {
    repaired = replaceFileAtomically(file(name, ".unreadable.json"), primary.value());
  }
  if (repaired) {
    repaired = replaceFileAtomically(primaryPath, backup.value());
  }
  if (!repaired) {
    blocked.emplace(name);
    return repaired;
  }
  blocked.erase(std::string(name));
  return {};
}

template <StoredRecord Record>
Status Store::Save(std::string_view name, const Record& value) {
  return save(name, [&value] { return encodeStored(value); });
}

Status Store::save(std::string_view name, const std::function<std::string()>& encode) {
  const std::lock_guard lock(mu);
  if (blocked.contains(name)) {
    return Error(std::string(name) + " has unrecoverable data; refusing to overwrite it");
  }
  const std::string bytes = encode();
  if (Status backup = replaceFileAtomically(file(name, ".backup.json"), bytes); !backup) {
    return backup;
  }
  return replaceFileAtomically(file(name, ".json"), bytes);
}

Status Store::Persist(const State& state) {
  const Session session = PersistentSession(state);
  const std::vector<Tab> pins = savedPins(state.Tabs);
  std::vector<Error> failures;
  for (Status status :
       {Save("settings", state.Settings), Save("session", session), Save("pins", pins),
        Save("history", state.History), Save("saved", state.Saved)}) {
    if (!status) {
      failures.push_back(status.error());
    }
  }
  if (std::optional<Error> joined = joinErrors(failures)) {
    return *joined;
  }
  return {};
}

Restored Store::Restore() {
  State state = Empty();
  Session session;
  std::vector<Tab> pins;
  Customisations customisations;
  std::vector<Error> failures;
  for (Status status :
       {Load("settings", state.Settings), Load("session", session), Load("pins", pins),
        Load("history", state.History), Load("saved", state.Saved),
        Load("extensions", state.Extensions), Load("shortcuts", customisations)}) {
    if (!status) {
      failures.push_back(status.error());
    }
  }

  state.Settings = NormalizeSettings(std::move(state.Settings));
  state.Shortcuts = Shortcuts(customisations);

  std::set<std::string> taken;
  for (const std::vector<Tab>* source : {&pins, &session.Tabs}) {
    for (const Tab& stored : *source) {
      if (std::optional<Tab> tab = restoredTab(stored, state.Settings, taken)) {
        state.Tabs.push_back(std::move(*tab));
      }
    }
  }
  state.ActiveID = session.ActiveID;
  if (Index(state, state.ActiveID) < 0 && !state.Tabs.empty()) {
    state.ActiveID = state.Tabs.front().ID;
  }
  if (state.Tabs.empty()) {
    state.Tabs.push_back(NewTab("", false));
    state.ActiveID = state.Tabs.front().ID;
  }
  return {std::move(state), joinErrors(failures)};
}

// The store keeps exactly these records.
template Result<Settings> decodeStoredValue(std::string_view, const Settings*);
template Result<Session> decodeStoredValue(std::string_view, const Session*);
template Result<std::vector<Tab>> decodeStoredValue(std::string_view, const std::vector<Tab>*);
template Result<std::vector<Visit>> decodeStoredValue(std::string_view, const std::vector<Visit>*);
template Result<std::vector<SavedLink>> decodeStoredValue(std::string_view,
                                                          const std::vector<SavedLink>*);
template Result<std::vector<Extension>> decodeStoredValue(std::string_view,
                                                          const std::vector<Extension>*);
template Result<Customisations> decodeStoredValue(std::string_view, const Customisations*);

template Status Store::Load(std::string_view, Settings&);
template Status Store::Load(std::string_view, Session&);
template Status Store::Load(std::string_view, std::vector<Tab>&);
template Status Store::Load(std::string_view, std::vector<Visit>&);
template Status Store::Load(std::string_view, std::vector<SavedLink>&);
template Status Store::Load(std::string_view, std::vector<Extension>&);
template Status Store::Load(std::string_view, Customisations&);

template Status Store::Save(std::string_view, const Settings&);
template Status Store::Save(std::string_view, const Session&);
template Status Store::Save(std::string_view, const std::vector<Tab>&);
template Status Store::Save(std::string_view, const std::vector<Visit>&);
template Status Store::Save(std::string_view, const std::vector<SavedLink>&);
template Status Store::Save(std::string_view, const std::vector<Extension>&);
template Status Store::Save(std::string_view, const Customisations&);

}  // namespace pembrel::model
