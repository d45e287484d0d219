#include "app/favicons.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include "app/digest.h"
#include "base/base64.h"
#include "base/files.h"
#include "base/strings.h"
#include "base/url.h"

namespace pembrel::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPngDataPrefix = "data:image/png;base64,";

// Saves run on background threads, possibly several at once; each save, trim included, runs
// alone so that two saves never trim each other's fresh files.
std::mutex& cacheLock() {
  static std::mutex lock;
  return lock;
}

// True when the file holds exactly these bytes.
bool holds(const fs::path& file, std::string_view bytes) {
  std::error_code error;
  if (fs::file_size(file, error) != bytes.size() || error) {
    return false;
  }
  const Result<std::string> current = readFile(file);
  return current && current.value() == bytes;
}

// Keeps the icons of the sites seen most recently (by modification time).
void trim(const fs::path& folder) {
  struct Cached {
    fs::path path;
    fs::file_time_type seen;
  };
  std::vector<Cached> cached;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    if (!entry->path().filename().string().ends_with(".png")) {
      continue;
    }
    std::error_code unreadable;
    const fs::file_time_type seen = entry->last_write_time(unreadable);
    if (!unreadable) {
      cached.push_back({entry->path(), seen});
    }
  }
  if (cached.size() <= kFaviconsKept) {
    return;
  }
  // Newest first; the name settles equal times so that the choice does not depend on listing
  // order.
  std::sort(cached.begin(), cached.end(), [](const Cached& a, const Cached& b) {
    return a.seen != b.seen ? a.seen > b.seen : a.path < b.path;
  });
  for (size_t i = kFaviconsKept; i < cached.size(); ++i) {
    std::error_code ignored;
    fs::remove(cached[i].path, ignored);
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// A query component with "+" as space and %XX escapes decoded; nothing for a broken escape.
std::optional<std::string> unescapeQueryComponent(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      decoded += ' ';
    } else if (text[i] != '%') {
      decoded += text[i];
    } else {
      if (i + 2 >= text.size()) {
        return std::nullopt;
      }
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high < 0 || low < 0) {
        return std::nullopt;
      }
      decoded += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  return decoded;
}

// The first value of a query parameter; pairs that do not decode are skipped.
std::string queryParameter(std::string_view query, std::string_view name) {
  for (const std::string& pair : split(query, '&')) {
    const size_t equals = pair.find('=');
    const std::optional<std::string> key = unescapeQueryComponent(pair.substr(0, equals));
    if (!key || *key != name) {
      continue;
    }
    const std::optional<std::string> value =
        unescapeQueryComponent(equals == std::string::npos ? "" : pair.substr(equals + 1));
    if (value) {
      return *value;
    }
  }
  return "";
}

}  // namespace

std::string faviconOrigin(std::string_view address) {
  const Result<Url> parsed = Url::parse(address);
  if (!parsed) {
    return "";
  }
  const Url& url = parsed.value();
  if ((url.scheme != "http" && url.scheme != "https") || url.hostname().empty()) {
    return "";
  }
  const std::string host = toLowerAscii(url.hostname());
  const bool defaultPort =
      (url.scheme == "https" && url.port == "443") || (url.scheme == "http" && url.port == "80");
  std::string authority = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (!url.port.empty() && !defaultPort) {
    authority += ":" + url.port;
  }
  return url.scheme + "://" + authority;
}

fs::path faviconFile(const fs::path& folder, std::string_view origin) {
  return folder / (sha256Hex(origin, 16) + ".png");
}

void saveFavicon(const fs::path& folder, const std::string& address, const std::string& favicon) {
  const std::string origin = faviconOrigin(address);
  if (origin.empty() || !favicon.starts_with(kPngDataPrefix)) {
    return;
  }
  const std::string_view encoded = std::string_view(favicon).substr(kPngDataPrefix.size());
  // Four characters carry three bytes: anything longer cannot fit the limit.
  if (encoded.size() > (kFaviconMaxBytes + 2) / 3 * 4) {
    return;
  }
  const std::optional<std::string> bytes = decodeBase64(encoded);
  if (!bytes || bytes->empty() || bytes->size() > kFaviconMaxBytes) {
    return;
  }
  const std::lock_guard lock(cacheLock());
  const fs::path file = faviconFile(folder, origin);
  if (holds(file, *bytes)) {
    // Seen again: the site counts as recent.
    std::error_code ignored;
    fs::last_write_time(file, fs::file_time_type::clock::now(), ignored);
    return;
  }
  if (!makePrivateFolder(folder)) {
    return;
  }
  // An icon that is lost is fetched again with its page, so the write skips the disk flushes.
  (void)replaceFileAtomically(file, *bytes, Durability::CacheOnly);
  trim(folder);
}

shell::AssetHandler faviconRoute(fs::path folder) {
  return [folder = std::move(folder)](
             const shell::AssetRequest& request) -> std::optional<shell::AssetResponse> {
    const std::string_view target = request.path;
    const size_t question = target.find('?');
    if (target.substr(0, question) != "/favicon") {
      return std::nullopt;
    }
    std::string_view query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    query = query.substr(0, query.find('#'));
    const std::string origin = faviconOrigin(queryParameter(query, "url"));
    if (!origin.empty()) {
      if (Result<std::string> icon = readFile(faviconFile(folder, origin)); icon) {
        return shell::AssetResponse{200, "image/png", std::move(icon.value())};
      }
    }
    return shell::AssetResponse{404, "text/plain; charset=utf-8", "404 page not found\n"};
  };
}

}  // namespace pembrel::app
