#pragma once

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "model/state.h"

namespace pembrel::model {

// The records that the profile store keeps, each in a file of its own:
// "settings" (Settings), "session" (Session), "pins" (pinned tabs), "history" (visits), "saved"
// (saved links and folders), "extensions" (installed extensions) and "shortcuts" (the user's
// shortcut customisations: shortcut ID -> chord, or null when cleared) and "page-area" (the page
// area's insets in the window).
template <typename Record>
concept StoredRecord = std::same_as<Record, Settings> || std::same_as<Record, Session> ||
    std::same_as<Record, PageInsets> || std::same_as<Record, std::vector<Tab>> ||
    std::same_as<Record, std::vector<Visit>> || std::same_as<Record, std::vector<SavedLink>> ||
    std::same_as<Record, std::vector<Extension>> ||
    std::same_as<Record, std::map<std::string, std::optional<Key>>>;

// Decodes stored bytes over a copy of `*destination`: members that the bytes lack keep the
// destination's content, so a file written by an older version still gets today's defaults.
// The destination itself is left alone.
template <StoredRecord Record>
Result<Record> decodeStoredValue(std::string_view bytes, const Record* destination);

// The state of the last run, and the problems met while reading it (one per line), if any.
struct Restored {
  State state;
  std::optional<Error> error;
};

// What one save of a window writes. The records are shared and never change once taken, so a
// record that did not change since the last save is handed over without a copy, and the store
// can see at once that it has written it already.
struct PersistedRecords {
  std::shared_ptr<const Settings> settings;
  std::shared_ptr<const Session> session;
  std::shared_ptr<const std::vector<Tab>> pins;  // pinned tabs, as they are saved
  std::shared_ptr<const std::vector<Visit>> history;
  std::shared_ptr<const std::vector<SavedLink>> saved;
  std::shared_ptr<const PageInsets> pageInsets;  // none: not known, nothing to write
};

// The records to persist of a window's state, with `session` as the session to write. Records
// equal to those of `previous` are shared with it instead of copied, which keeps taking them
// cheap: a long history is compared, not copied, when it did not change.
PersistedRecords takeRecords(const State& state, Session session,
                             const PersistedRecords* previous = nullptr);

// The profile store: the browser's lasting state as JSON files in one folder. Every write goes
// through a temporary file and an atomic rename, after an identical backup copy, so a crash never
// costs more than the last change. A record that can be read neither from its file nor from the
// backup is blocked: it is never overwritten during this run, so the user's data stays on disk
// for repair. Safe to use from several threads.
class Store {
 public:
  // `dir` must exist; the program's start-up creates it owner-only.
  explicit Store(std::filesystem::path dir);
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::filesystem::path& folder() const { return dir; }

  // Reads the record `name` into `destination`, repairing its file from the backup when needed.
  // The destination changes only when a file was decoded; when nothing was ever saved it keeps
  // its content and the load succeeds.
  template <StoredRecord Record>
  Status Load(std::string_view name, Record& destination);

  // Writes the record `name`: first its backup, then its file. Refused for a blocked record.
  template <StoredRecord Record>
  Status Save(std::string_view name, const Record& value);

  // Saves what a window's state keeps by itself: settings, session (without other windows),
  // pinned tabs, history and saved links (and the page insets when a save carries them). Every
  // save is tried; the failures are joined.
  Status Persist(const State& state);
  // The same for records already taken, in the same order. A record equal to what this store
  // last wrote under its name, whose files are still there, is not written again.
  Status Persist(const PersistedRecords& records);

  // The state of the last run assembled from every record, repaired where needed: private,
  // duplicate and unopenable tabs dropped, zoom and volume brought into range, one tab at least.
  // A record that cannot be read keeps its defaults and is reported in the error.
  Restored Restore();

 private:
  // The file handling of Load, with `mu` held; `decode` reads and keeps one file's bytes.
  Status load(std::string_view name, const std::function<Status(std::string_view)>& decode);
  // What this store last wrote under a record's name: the value and the size of its files.
  struct Written {
    std::shared_ptr<const void> value;
    std::type_index type;
    std::uintmax_t size;
  };

  // The file handling of Save, with `mu` held: encodes unless the record is blocked, writes, and
  // returns the size written.
  Result<std::uintmax_t> save(std::string_view name, const std::function<std::string()>& encode);
  // Save of a shared record that is skipped when the record was written already.
  template <StoredRecord Record>
  Status saveChanged(std::string_view name, const std::shared_ptr<const Record>& value);
  // The bytes of a record; a list reuses the texts of items it shares with the list last
  // encoded under its name.
  template <StoredRecord Record>
  std::string encode(std::string_view name, const std::shared_ptr<const Record>& value);
  template <typename Item>
  std::string encodeList(std::string_view name,
                         const std::shared_ptr<const std::vector<Item>>& list);
  // Whether `value` is what was last written under `name` and both its files still hold it.
  template <StoredRecord Record>
  bool unchanged(std::string_view name, const Record& value) const;
  std::filesystem::path file(std::string_view name, std::string_view suffix) const;

  const std::filesystem::path dir;
  std::mutex mu;                                        // serialises every load and save
  std::set<std::string, std::less<>> blocked;           // records whose files could not be read
  std::map<std::string, Written, std::less<>> written;  // forgotten when a file changes otherwise
  // The encoded items of the list last encoded under a name, by item ID: a long history changes
  // by a visit or two between saves, so each item is encoded about once.
  struct ItemTexts {
    std::shared_ptr<const void> list;  // the list they were made from; the keys point into it
    std::type_index type = typeid(void);
    std::unordered_map<std::string_view, std::pair<std::size_t, std::string>>
        byID;  // -> index, text
  };
  std::map<std::string, ItemTexts, std::less<>> itemTexts;
};

}  // namespace pembrel::model
