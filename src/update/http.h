#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/cancellation.h"
#include "base/error.h"
#include "extension/download.h"

// HTTPS requests of the self-update: the version answer, the signature and the new executable.
// Requests give up when a connection cannot be made or a transfer stalls, never because a slow
// download of a large file takes long. Proxies come from the environment (https_proxy, no_proxy)
// unless a transport says where requests go.
namespace pembrel::update {

// How the update's requests reach the service.
struct Client {
  std::string userAgent;
  // Where requests go and which certificates are trusted; none means the system's way.
  std::optional<extension::Transport> transport;
};

struct Response {
  long status = 0;
  std::string statusText;  // "404 Not Found"
  std::string body;
};

// GET of `address`, keeping at most `maxBytes` of the body: a longer body is refused with
// `tooLarge`. Errors are the cancellation's own error or "%s" with the transport's message.
Result<Response> Fetch(const Client& client, std::string_view address, std::size_t maxBytes,
                       const Error& tooLarge, const CancellationToken& cancellation);

// Bytes of a download: those already in the file before this transfer, and in all.
struct DownloadProgress {
  std::uint64_t resumed = 0;
  std::uint64_t transferred = 0;  // by this transfer
  std::uint64_t total = 0;        // 0 while unknown
};

// Downloads `address` into `file`. A file left by an interrupted download is continued with a
// range request; a server that answers with the whole file instead starts it afresh, so the file
// never holds old bytes before new ones. `progress` runs on the calling thread during the
// transfer, at most every `interval`. A failed or cancelled download leaves the file in place.
Status DownloadFile(const Client& client, std::string_view address,
                    const std::filesystem::path& file, const CancellationToken& cancellation,
                    const std::function<void(const DownloadProgress&)>& progress,
                    std::chrono::milliseconds interval);

}  // namespace pembrel::update
