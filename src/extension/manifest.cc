/*
 * Turns an unpacked extension's manifest.json into the summary shown for review, and can store the
 * package's key in that file. Prepare parses the file, loads the locale messages, fills in the
 * texts and access lists, and settles the identifier last. JSON is read through member and its
 * helpers, which turn absent or wrongly typed values into empty ones, so only an unreadable
 * manifest, a missing name or a failed key write is an error. Summary works separately, on lists
 * like those Prepare produced.
 */
#include "extension/manifest.h"

#include <algorithm>
#include <array>

#include "base/base64.h"
#include "base/local_path.h"
#include "base/strings.h"
#include "extension/crx.h"
#include "extension/errors.h"
#include "extension/limits.h"
#include "extension/posix_files.h"
#include "extension/relaxed_json.h"

namespace pembrel::extension {

namespace {

constexpr std::string_view kManifestFile = "manifest.json";
constexpr std::string_view kMessagePrefix = "__MSG_";

// Absent members and non-objects both give a shared null value, so calls can be nested without
// checks between them. Otherwise the reference points into `object`, which must outlive it.
const Json& member(const Json& object, const std::string& name) {
  static const Json kAbsent;
  if (!object.is_object()) {
    return kAbsent;
  }
  const auto found = object.find(name);
  return found == object.end() ? kAbsent : *found;
}

// A text member trimmed; members that are not text count as empty.
std::string textMember(const Json& object, const std::string& name) {
  const Json& value = member(object, name);
  return value.is_string() ? std::string(trimSpace(value.get_ref<const std::string&>()))
                           : std::string();
}

// Sorting comes first because std::unique removes only neighbouring duplicates.
void sortUnique(std::vector<std::string>& list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

void append(std::vector<std::string>& list, std::vector<std::string> more) {
  list.insert(list.end(), std::make_move_iterator(more.begin()),
              std::make_move_iterator(more.end()));
}

bool isMessageNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '@';
}

std::string withoutSpace(std::string_view text) {
  std::string kept;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    // decodeUtf8 moves `at` past the character it reads, so start to `at` spans that character's
    // bytes, which are copied unchanged unless it is a space.
    if (!isUnicodeSpace(decodeUtf8(text, at))) {
      kept.append(text.substr(start, at - start));
    }
  }
  return kept;
}

// A locale names a folder inside _locales and nothing else.
bool isLocaleFolderName(std::string_view locale) {
  return !locale.empty() && locale.find_first_of("/\\") == std::string_view::npos &&
         localPathElements(locale).has_value();
}

// The entries of one messages.json: an object of entries that each hold a "message" text.
// Anything else in the file makes the whole file count as missing.
// `message` with each $name$ whose name its "placeholders" define (in any case) replaced by that
// placeholder's content; "$$" (an escaped dollar) and $1 to $9 stay for the substitutions.
std::string withPlaceholders(const std::string& message, const Json& placeholders) {
  if (!placeholders.is_object()) {
    return message;
  }
  std::map<std::string, std::string> contents;
  for (const auto& [name, placeholder] : placeholders.items()) {
    const Json& content = member(placeholder, "content");
    if (content.is_string()) {
      // Names are stored in lower case and looked up the same way below, which is what makes
      // $Name$ and $NAME$ equal.
      contents[toLowerAscii(name)] = content.get<std::string>();
    }
  }
  std::string text;
  for (std::size_t at = 0; at < message.size();) {
    const std::size_t end = message[at] == '$' ? message.find('$', at + 1) : std::string::npos;
    // This test comes before the placeholder lookup so that an escaped dollar is consumed as a
    // pair and its second half cannot open a placeholder. With "user" defined as "Ann", "$$5
    // $USER$" becomes "$$5 Ann".
    if (message.compare(at, 2, "$$") == 0) {
      text += "$$";
      at += 2;
    } else if (end != std::string::npos &&
               contents.contains(toLowerAscii(message.substr(at + 1, end - at - 1)))) {
      text += contents.at(toLowerAscii(message.substr(at + 1, end - at - 1)));
      at = end + 1;
    } else {
      // A dollar that opens no known placeholder is copied as ordinary text, and the scan resumes
      // at the very next character, so a later dollar can still open one.
      text += message[at++];
    }
  }
  return text;
}

std::optional<LocaleMessages> readMessagesFile(const std::filesystem::path& file) {
  static const Error kNotAFile("The messages file is not a regular file.");
  Result<std::string> text = readRegularFile(file, kMaxUnpackedBytes, kNotAFile);
  Json document;
  if (!text || !decodeRelaxed(text.value(), document) ||
      !(document.is_object() || document.is_null())) {
    return std::nullopt;
  }
  LocaleMessages messages;
  // A file holding just null counts as present with no messages, unlike a broken one.
  if (document.is_null()) {
    return messages;
  }
  for (const auto& [name, entry] : document.items()) {
    const Json& message = member(entry, "message");
    // One malformed entry discards the whole file, including the entries already collected. A null
    // entry or an absent "message" is accepted and gives an empty text.
    if (!(entry.is_object() || entry.is_null()) || !(message.is_string() || message.is_null())) {
      return std::nullopt;
    }
    messages[toLowerAscii(name)] =
        message.is_string()
            ? withPlaceholders(message.get<std::string>(), member(entry, "placeholders"))
            : "";
  }
  return messages;
}

// The first non-empty pop-up page among the action kinds, newest kind first.
std::string actionPage(const Json& manifest) {
  for (const char* action : {"action", "browser_action", "page_action"}) {
    if (std::string page = textMember(member(manifest, action), "default_popup"); !page.empty()) {
      return page;
    }
  }
  return {};
}

// Splits what the manifest asks for into API permissions and website access.
void classifyAccess(const Json& manifest, Manifest& summary) {
  for (std::string& entry : stringList(member(manifest, "permissions"))) {
    const bool website = entry == "<all_urls>" || entry.find("://") != std::string::npos;
    (website ? summary.WebsiteAccess : summary.Permissions).push_back(std::move(entry));
  }
  append(summary.WebsiteAccess, stringList(member(manifest, "host_permissions")));
  const Json& scripts = member(manifest, "content_scripts");
  if (scripts.is_array()) {
    for (const Json& script : scripts) {
      append(summary.WebsiteAccess, stringList(member(script, "matches")));
    }
  }
  // The same pattern may come from permissions, host_permissions and several content scripts, so
  // duplicates are removed only after all of them are gathered.
  sortUnique(summary.Permissions);
  sortUnique(summary.WebsiteAccess);
}

// The identifier of a manifest's own "key" text, empty when it holds no valid key.
std::string idFromManifestKey(const Json& manifest) {
  // Spaces and line breaks are removed before decoding, so a key wrapped over several lines still
  // works. An absent key decodes from an empty text and must not reach idFromKey.
  const std::optional<std::string> key = decodeBase64(withoutSpace(textMember(manifest, "key")));
  return key && !key->empty() ? idFromKey(*key) : std::string();
}

// Puts the package's key into manifest.json so the engine derives the store's identifier.
Status writeKey(const std::filesystem::path& file, Json& manifest, std::string_view key) {
  // The file is written anew from the parsed value, so the original layout is lost and an existing
  // "key" is replaced.
  manifest["key"] = encodeBase64(key);
  Result<FileDescriptor> output = createFile(file, /*mustBeNew=*/false);
  if (!output) {
    return output.error();
  }
  if (Status wrote = writeAll(output.value(), encodeSorted(manifest), file); !wrote) {
    return wrote;
  }
  // Closing can still report a write failure, so its result decides whether the key counts as
  // stored.
  return closeFile(output.value(), file);
}

}  // namespace

Result<Manifest> Prepare(const std::filesystem::path& folder,
                         std::optional<std::string_view> packageKey,
                         std::string_view interfaceLocale) {
  const std::filesystem::path file = folder / kManifestFile;
  Result<std::string> text = readRegularFile(file, kMaxUnpackedBytes, noManifestError());
  // Whatever made the read fail, including a file over the size limit, is reported as a missing
  // manifest.
  if (!text) {
    return noManifestError();
  }
  Json manifest;
  if (Status decoded = decodeRelaxed(text.value(), manifest); !decoded) {
    return Error::wrap("This extension's manifest.json could not be read: %w", decoded.error());
  }
  // A null manifest is treated as an empty object and so ends at the missing-name error below.
  if (manifest.is_null()) {
    manifest = Json::object();
  }
  if (!manifest.is_object()) {
    return Error::wrap("This extension's manifest.json could not be read: %w",
                       Error("the manifest is not a JSON object"));
  }
  // The messages must be loaded before the name and description, which may consist of nothing but
  // message references.
  const LocaleMessages messages =
      localeMessages(folder, textMember(manifest, "default_locale"), interfaceLocale);

  Manifest summary;
  summary.Name = localize(textMember(manifest, "name"), messages);
  summary.Description = localize(textMember(manifest, "description"), messages);
  summary.Version = textMember(manifest, "version_name");
  if (summary.Version.empty()) {
    summary.Version = textMember(manifest, "version");
  }
  summary.OptionsPage = textMember(manifest, "options_page");
  // Checked after localisation, so a name whose only message is unknown also fails. It happens
  // before writeKey, which leaves a rejected manifest unchanged on the disk.
  if (summary.Name.empty()) {
    return noNameError();
  }
  // A page under options_ui takes precedence over options_page, which stays in place when this one
  // is empty.
  if (std::string page = textMember(member(manifest, "options_ui"), "page"); !page.empty()) {
    summary.OptionsPage = std::move(page);
  }
  summary.ActionPage = actionPage(manifest);
  classifyAccess(manifest, summary);

  if (packageKey) {
    summary.ID = idFromKey(*packageKey);
    // The key is added to the parsed manifest only after the summary has been filled from it. If
    // the write fails, no summary is returned.
    if (Status written = writeKey(file, manifest, *packageKey); !written) {
      return written.error();
    }
  } else {
    summary.ID = idFromManifestKey(manifest);
  }
  return summary;
}

std::string Summary(const std::vector<std::string>& permissions,
                    const std::vector<std::string>& websiteAccess) {
  std::vector<std::string> lines;
  for (const std::string& permission : permissions) {
    lines.push_back("\u2022 " + permission);
  }
  for (const std::string& pattern : websiteAccess) {
    // "<all_urls>" reads as "all websites", and other patterns are shown as they stand.
    lines.push_back("\u2022 Read and change data on " +
                    (pattern == "<all_urls>" ? std::string("all websites") : pattern));
  }
  if (lines.empty()) {
    return "No website access or additional permissions requested.";
  }
  std::string text = lines.front();
  for (std::size_t i = 1; i < lines.size(); ++i) {
    text += '\n' + lines[i];
  }
  return text;
}

std::vector<std::string> stringList(const Json& value) {
  std::vector<std::string> list;
  if (!value.is_array()) {
    return list;
  }
  for (const Json& element : value) {
    if (element.is_string()) {
      // The view points into the JSON element, so the list stores its own copy.
      if (std::string_view text = trimSpace(element.get_ref<const std::string&>()); !text.empty()) {
        list.emplace_back(text);
      }
    }
  }
  return list;
}

// Text before `copied` is already in the output, while `search` is where the next prefix is looked
// for. They differ after a rejected prefix, whose characters then stay in the output as plain
// text.
std::string localize(std::string_view text, const LocaleMessages& messages) {
  std::string out;
  std::size_t copied = 0;
  std::size_t search = 0;
  while (true) {
    const std::size_t start = text.find(kMessagePrefix, search);
    if (start == std::string_view::npos) {
      break;
    }
    const std::size_t nameBegin = start + kMessagePrefix.size();
    std::size_t nameRun = nameBegin;
    while (nameRun < text.size() && isMessageNameCharacter(text[nameRun])) {
      ++nameRun;
    }
    // The name is as long as it can be while a closing "__" still follows it; underscores
    // belong to names, so that "__" lies inside the run of name characters.
    const std::size_t close =
        nameRun >= nameBegin + 3 ? text.rfind("__", nameRun - 2) : std::string_view::npos;
    // The backward search may reach the underscores of the prefix itself, as in "__MSG_abc", so a
    // match at or before the name's start does not count.
    if (close == std::string_view::npos || close <= nameBegin) {
      search = start + 1;
      continue;
    }
    out.append(text.substr(copied, start - copied));
    const auto message = messages.find(toLowerAscii(text.substr(nameBegin, close - nameBegin)));
    if (message != messages.end()) {
      out += message->second;
    }
    copied = search = close + 2;
  }
  out.append(text.substr(copied));
  return std::string(trimSpace(out));
}

LocaleMessages localeMessages(const std::filesystem::path& folder, std::string_view defaultLocale,
                              std::string_view interfaceLocale) {
  // Locale folders use underscores: "en-US" becomes "en_US", with "en" as its language. A tag
  // without a region, such as "de", gives the same value for both, and reading that file twice
  // changes nothing.
  const std::string locale = replaceAll(interfaceLocale, "-", "_");
  const std::string language = locale.substr(0, locale.find('_'));
  LocaleMessages messages;
  for (std::string_view candidate :
       std::array<std::string_view, 3>{defaultLocale, language, locale}) {
    if (!isLocaleFolderName(candidate)) {
      continue;
    }
    if (std::optional<LocaleMessages> found =
            readMessagesFile(folder / "_locales" / candidate / "messages.json")) {
      for (auto& [name, message] : *found) {
        // Files are merged message by message, so a regional file may hold just its differences.
        // With en as the default and en-US as the interface locale, en_US replaces the names it
        // defines and the rest stay from en.
        messages[name] = std::move(message);
      }
    }
  }
  return messages;
}

}  // namespace pembrel::extension
