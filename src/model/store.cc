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

// The previous record when it is equal, so that an unchanged record is shared, not copied.
template <typename Record, typename Value>
std::shared_ptr<const Record> shareOrCopy(const std::shared_ptr<const Record>& previous,
                                          Value&& now) {
  if (previous && *previous == now) {
    return previous;
  }
  return std::make_shared<const Record>(std::forward<Value>(now));
}

}  // namespace

PersistedRecords takeRecords(const State& state, Session session,
                             const PersistedRecords* previous) {
  const PersistedRecords none;
  const PersistedRecords& last = previous != nullptr ? *previous : none;
  return {
      shareOrCopy(last.settings, state.Settings),    shareOrCopy(last.session, std::move(session)),
      shareOrCopy(last.pins, savedPins(state.Tabs)), shareOrCopy(last.history, state.History),
      shareOrCopy(last.saved, state.Saved),          nullptr};
}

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
  if (Status decoded = decodeJson(parsed.value(), fresh); !decoded) {
    return Error("The stored data does not have the expected form (" + decoded.error().message() +
                 ").");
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
  // Whatever happens below may change the files; the next save writes them whole again.
  if (const auto known = written.find(name); known != written.end()) {
    written.erase(known);
  }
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
  const std::lock_guard lock(mu);
  const Result<std::uintmax_t> saved = save(name, [&value] { return encodeStored(value); });
  // Not remembered: keeping a copy would cost more than writing this rare record again.
  if (const auto known = written.find(name); known != written.end()) {
    written.erase(known);
  }
  return saved ? Status() : Status(saved.error());
}

Result<std::uintmax_t> Store::save(std::string_view name,
                                   const std::function<std::string()>& encode) {
  if (blocked.contains(name)) {
    return Error(std::string(name) + " has unrecoverable data; refusing to overwrite it");
  }
  const std::string bytes = encode();
  if (Status backup = replaceFileAtomically(file(name, ".backup.json"), bytes); !backup) {
    return backup.error();
  }
  if (Status primary = replaceFileAtomically(file(name, ".json"), bytes); !primary) {
    return primary.error();
  }
  return bytes.size();
}

template <StoredRecord Record>
std::string Store::encode(std::string_view name, const std::shared_ptr<const Record>& value) {
  if constexpr (requires { value->front().ID; }) {
    return encodeList(name, value);
  } else {
    return encodeStored(*value);
  }
}

template <typename Item>
std::string Store::encodeList(std::string_view name,
                              const std::shared_ptr<const std::vector<Item>>& list) {
  ItemTexts& known = itemTexts[std::string(name)];
  const auto* previous = known.type == typeid(std::vector<Item>)
                             ? static_cast<const std::vector<Item>*>(known.list.get())
                             : nullptr;
  ItemTexts next{list, typeid(std::vector<Item>), {}};
  next.byID.reserve(list->size());
  // The same text as the whole list encoded at once: each item one level in, one per line.
  std::string bytes = "[";
  for (std::size_t index = 0; index < list->size(); ++index) {
    const Item& item = (*list)[index];
    std::string text;
    if (const auto found = known.byID.find(item.ID); previous != nullptr &&
                                                     found != known.byID.end() &&
                                                     (*previous)[found->second.first] == item) {
      text = std::move(found->second.second);
      known.byID.erase(found);  // a second item with this ID is encoded anew
    } else {
      text = dumpJson(toJson(item), 2);
      for (std::size_t at = text.find('\n'); at != std::string::npos;
           at = text.find('\n', at + 3)) {
        text.insert(at + 1, "  ");
      }
    }
    bytes += index == 0 ? "\n  " : ",\n  ";
    bytes += text;
    next.byID.try_emplace(item.ID, index, std::move(text));
  }
  bytes += list->empty() ? "]\n" : "\n]\n";
  known = std::move(next);
  return bytes;
}

template <StoredRecord Record>
bool Store::unchanged(std::string_view name, const Record& value) const {
  const auto known = written.find(name);
  if (known == written.end() || known->second.type != typeid(Record)) {
    return false;
  }
  const Written& last = known->second;
  if (last.value.get() != &value && *static_cast<const Record*>(last.value.get()) != value) {
    return false;
  }
  // Someone may have removed or replaced a file since: then it is written again.
  for (const std::string_view suffix : {".json", ".backup.json"}) {
    std::error_code code;
    if (fs::file_size(file(name, suffix), code) != last.size || code) {
      return false;
    }
  }
  return true;
}

template <StoredRecord Record>
Status Store::saveChanged(std::string_view name, const std::shared_ptr<const Record>& value) {
  const std::lock_guard lock(mu);
  // A blocked record is refused on every save, changed or not, so that its message stays shown.
  if (!blocked.contains(name) && unchanged(name, *value)) {
    return {};
  }
  const Result<std::uintmax_t> saved = save(name, [&] { return encode(name, value); });
  if (!saved) {
    written.erase(std::string(name));  // what the files hold is not known any more
    return saved.error();
  }
  written.insert_or_assign(std::string(name), Written{value, typeid(Record), saved.value()});
  return {};
}

Status Store::Persist(const State& state) {
  return Persist(takeRecords(state, PersistentSession(state)));
}

Status Store::Persist(const PersistedRecords& records) {
  std::vector<Error> failures;
  for (Status status :
       {saveChanged("settings", records.settings), saveChanged("session", records.session),
        saveChanged("pins", records.pins), saveChanged("history", records.history),
        saveChanged("saved", records.saved),
        records.pageInsets ? saveChanged("page-area", records.pageInsets) : Status{}}) {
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
template Result<PageInsets> decodeStoredValue(std::string_view, const PageInsets*);

template Status Store::Load(std::string_view, Settings&);
template Status Store::Load(std::string_view, Session&);
template Status Store::Load(std::string_view, std::vector<Tab>&);
template Status Store::Load(std::string_view, std::vector<Visit>&);
template Status Store::Load(std::string_view, std::vector<SavedLink>&);
template Status Store::Load(std::string_view, std::vector<Extension>&);
template Status Store::Load(std::string_view, Customisations&);
template Status Store::Load(std::string_view, PageInsets&);

template Status Store::Save(std::string_view, const Settings&);
template Status Store::Save(std::string_view, const Session&);
template Status Store::Save(std::string_view, const std::vector<Tab>&);
template Status Store::Save(std::string_view, const std::vector<Visit>&);
template Status Store::Save(std::string_view, const std::vector<SavedLink>&);
template Status Store::Save(std::string_view, const std::vector<Extension>&);
template Status Store::Save(std::string_view, const Customisations&);

}  // namespace pembrel::model
