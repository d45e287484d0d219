/*
 * Keeps each extension's items as one JSON object, cached in loaded_ and mirrored in a file when
 * there is a folder. Reading and changing both start with items, which checks the identifier and
 * loads the file on first use. set and remove edit a copy, save it and only then put it in the
 * cache, so a failed write leaves the cached items as they were. clear and bytesInUse are built on
 * remove and get.
 */
#include "browser/gtk/extensions/extension_storage.h"

#include <algorithm>

#include "base/files.h"

namespace pembrel::browser::gtk::extensions {

namespace {

const Error& badKeysError() {
  static const Error error("Storage keys must be a text, a list of texts or an object.");
  return error;
}

// Null gives an empty list, so remove with null removes nothing; get handles null itself before it
// comes here. Of an object only the names count, and one entry that is not a text fails the whole
// list.
Result<std::vector<std::string>> keyList(const Json& keys) {
  std::vector<std::string> list;
  if (keys.is_string()) {
    list.push_back(keys.get<std::string>());
  } else if (keys.is_array()) {
    for (const Json& key : keys) {
      if (!key.is_string()) {
        return badKeysError();
      }
      list.push_back(key.get<std::string>());
    }
  } else if (keys.is_object()) {
    for (const auto& [key, value] : keys.items()) {
      list.push_back(key);
    }
  } else if (!keys.is_null()) {
    return badKeysError();
  }
  return list;
}

}  // namespace

std::filesystem::path ExtensionStorage::fileOf(const std::string& extension) const {
  return folder_ / (extension + ".json");
}

// The pointer leads into loaded_, where it stays valid while other extensions are added and until
// erase drops this one. Failures are not cached, so the next call reads the file again.
Result<Json*> ExtensionStorage::items(const std::string& extension) {
  // Identifiers are 32 letters a to p; anything else never names a file.
  if (extension.size() != 32 || !std::all_of(extension.begin(), extension.end(),
                                             [](char c) { return c >= 'a' && c <= 'p'; })) {
    return Error("The extension identifier is invalid.");
  }
  if (auto known = loaded_.find(extension); known != loaded_.end()) {
    return &known->second;
  }
  Json stored = Json::object();
  if (folder_.empty()) {
    return &(loaded_[extension] = std::move(stored));
  }
  Result<std::string> text = readFile(fileOf(extension));
  if (text) {
    Result<Json> parsed = parseJson(text.value());
    // A damaged file is an error and not an empty storage, because the next set would otherwise
    // replace it with just the new items.
    if (!parsed || !parsed.value().is_object()) {
      return Error("The extension's stored items could not be read.");
    }
    stored = std::move(parsed.value());
  } else if (!isNotFound(text.error())) {
    // Only a missing file counts as empty; one that exists but cannot be read must not be taken
    // for it.
    return text.error();
  }
  return &(loaded_[extension] = std::move(stored));
}

// Without a folder this reports success, and the callers go on to update the items in memory.
Status ExtensionStorage::save(const std::string& extension, const Json& items) {
  if (folder_.empty()) {
    return {};
  }
  if (Status made = makePrivateFolder(folder_); !made) {
    return made;
  }
  return replaceFileAtomically(fileOf(extension), dumpJson(items));
}

Result<Json> ExtensionStorage::get(const std::string& extension, const Json& keys) {
  Result<Json*> stored = items(extension);
  if (!stored) {
    return stored.error();
  }
  if (keys.is_null()) {
    return *stored.value();
  }
  Result<std::vector<std::string>> list = keyList(keys);
  if (!list) {
    return list.error();
  }
  // An object of defaults is the starting point and stored items replace its values: asking {"a":
  // 1, "b": 2} of the stored {"b": 5} gives {"a": 1, "b": 5}. With a key or a list, names that are
  // not stored are left out.
  Json found = keys.is_object() ? keys : Json::object();
  for (const std::string& key : list.value()) {
    if (auto item = stored.value()->find(key); item != stored.value()->end()) {
      found[key] = *item;
    }
  }
  return found;
}

Result<Json> ExtensionStorage::set(const std::string& extension, const Json& values,
                                   bool unlimited) {
  if (!values.is_object()) {
    return Error("The items to store must be an object.");
  }
  Result<Json*> stored = items(extension);
  if (!stored) {
    return stored.error();
  }
  Json next = *stored.value();
  Json changes = Json::object();
  for (const auto& [key, value] : values.items()) {
    Json change = Json::object();
    if (auto old = next.find(key); old != next.end()) {
      // Storing an equal value is no change: it is not reported and causes no write by itself.
      if (*old == value) {
        continue;
      }
      change["oldValue"] = *old;
    }
    // A new key has no oldValue: with {"a": 1} stored, setting {"a": 2, "b": 3} reports both
    // values for "a" and only newValue for "b".
    change["newValue"] = value;
    next[key] = value;
    changes[key] = std::move(change);
  }
  if (changes.empty()) {
    return changes;
  }
  const std::string text = dumpJson(next);
  // The limit applies to the text of all items together, not to the new ones alone. Exactly
  // 10485760 bytes still pass.
  if (!unlimited && text.size() > kLocalStorageQuota) {
    return Error("The extension's storage is full (QUOTA_BYTES is 10485760 bytes).");
  }
  if (Status saved = save(extension, next); !saved) {
    return saved.error();
  }
  *stored.value() = std::move(next);
  return changes;
}

Result<Json> ExtensionStorage::remove(const std::string& extension, const Json& keys) {
  Result<Json*> stored = items(extension);
  if (!stored) {
    return stored.error();
  }
  Result<std::vector<std::string>> list = keyList(keys);
  if (!list) {
    return list.error();
  }
  Json next = *stored.value();
  Json changes = Json::object();
  for (const std::string& key : list.value()) {
    // A key listed twice is found only the first time, so its reported oldValue stays.
    if (auto old = next.find(key); old != next.end()) {
      changes[key] = Json{{"oldValue", *old}};
      next.erase(old);
    }
  }
  if (changes.empty()) {
    return changes;
  }
  if (Status saved = save(extension, next); !saved) {
    return saved.error();
  }
  *stored.value() = std::move(next);
  return changes;
}

Result<Json> ExtensionStorage::clear(const std::string& extension) {
  Result<Json*> stored = items(extension);
  if (!stored) {
    return stored.error();
  }
  // The names are collected first because remove replaces the stored object. An empty storage
  // gives an empty list, and nothing is written.
  Json keys = Json::array();
  for (const auto& [key, value] : stored.value()->items()) {
    keys.push_back(key);
  }
  return remove(extension, keys);
}

Result<std::uint64_t> ExtensionStorage::bytesInUse(const std::string& extension, const Json& keys) {
  Json wanted = keys;
  // get would fill in the defaults of an object for items that are not stored, and they would be
  // counted; a plain list of its names avoids that.
  if (keys.is_object()) {
    wanted = Json::array();
    for (const auto& [key, value] : keys.items()) {
      wanted.push_back(key);
    }
  }
  Result<Json> found = get(extension, wanted);
  if (!found) {
    return found.error();
  }
  std::uint64_t bytes = 0;
  for (const auto& [key, value] : found.value().items()) {
    // Counts the key and the JSON text of its value, quotes included: the key "ab" with the value
    // "x" takes 2 + 3 bytes. The punctuation between items is left out, so the sum is below the
    // size set compares with the quota.
    bytes += key.size() + dumpJson(value).size();
  }
  return bytes;
}

void ExtensionStorage::erase(const std::string& extension) {
  loaded_.erase(extension);
  if (!folder_.empty()) {
    // The error code keeps remove from throwing; a failed deletion is not reported.
    std::error_code ignored;
    std::filesystem::remove(fileOf(extension), ignored);
  }
}

}  // namespace pembrel::browser::gtk::extensions
