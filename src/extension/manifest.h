#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

// Reading an unpacked extension's manifest for the user's review.
namespace pembrel::extension {

// What the review shows of an extension's manifest; every text trimmed.
struct Manifest {
  std::string ID;  // derived from the package key; empty when no key is known
  std::string Name;
  std::string Version;
  std::string Description;
  std::vector<std::string> Permissions;    // API permissions, sorted, without duplicates
  std::vector<std::string> WebsiteAccess;  // host patterns, sorted, without duplicates
  std::string OptionsPage;
  std::string ActionPage;

  friend bool operator==(const Manifest&, const Manifest&) = default;
};

// Reads folder/manifest.json with its texts localised for `interfaceLocale` (a language tag
// such as en-US). With the store package's key (DER bytes), the identifier comes from that key
// and the key is written into manifest.json, so the engine assigns the store's identifier when
// it loads the folder; without one, from the manifest's own "key" if it has a valid one.
Result<Manifest> Prepare(const std::filesystem::path& folder,
                         std::optional<std::string_view> packageKey,
                         std::string_view interfaceLocale);

// The review's lines: one "• " line per permission, then one per website-access entry.
std::string Summary(const std::vector<std::string>& permissions,
                    const std::vector<std::string>& websiteAccess);

// The trimmed, non-empty text elements of a JSON array; anything else gives nothing.
std::vector<std::string> stringList(const Json& value);

// Localised messages by lower-case name.
using LocaleMessages = std::map<std::string, std::string>;

// `text` with every __MSG_name__ replaced by its message (the empty text when there is none),
// trimmed.
std::string localize(std::string_view text, const LocaleMessages& messages);

// The messages of _locales/<locale>/messages.json for the default locale, the interface
// locale's language and the whole interface locale, the later winning over the earlier.
// Missing or broken files are ignored.
LocaleMessages localeMessages(const std::filesystem::path& folder, std::string_view defaultLocale,
                              std::string_view interfaceLocale);

}  // namespace pembrel::extension
