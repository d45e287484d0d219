#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "base/error.h"
#include "base/json.h"

// chrome.storage.local: each extension's items in a file of its own in the profile, replaced
// atomically on every change, so a crash keeps either the old or the new items. Made without a
// folder it is chrome.storage.session: the items live in memory only, until the browser quits.
namespace pembrel::browser::gtk::extensions {

// Chrome's limit for storage.local without the "unlimitedStorage" permission.
inline constexpr std::uint64_t kLocalStorageQuota = 10ull << 20;

class ExtensionStorage {
 public:
  explicit ExtensionStorage(std::filesystem::path folder = {}) : folder_(std::move(folder)) {}

  // `keys`: null for everything, a key, a list of keys, or an object of keys with defaults.
  Result<Json> get(const std::string& extension, const Json& keys);
  // Each change returns what changed as {key: {oldValue, newValue}} (empty when nothing did).
  Result<Json> set(const std::string& extension, const Json& items, bool unlimited);
  Result<Json> remove(const std::string& extension, const Json& keys);
  Result<Json> clear(const std::string& extension);
  Result<std::uint64_t> bytesInUse(const std::string& extension, const Json& keys);
  // Deletes an extension's items with the extension.
  void erase(const std::string& extension);

 private:
  Result<Json*> items(const std::string& extension);
  Status save(const std::string& extension, const Json& items);
  std::filesystem::path fileOf(const std::string& extension) const;

  std::filesystem::path folder_;
  std::map<std::string, Json> loaded_;
};

}  // namespace pembrel::browser::gtk::extensions
