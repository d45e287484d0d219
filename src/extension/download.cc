#include "extension/download.h"

#include <curl/curl.h>

#include <chrono>
#include <optional>

#include "base/strings.h"
#include "base/url.h"
#include "extension/curl_handles.h"
#include "extension/errors.h"
#include "extension/limits.h"
#include "extension/store.h"

namespace pembrel::extension {

namespace {

constexpr std::chrono::seconds kTotalTime(120);
// Requests in one chain; a redirect after the tenth is refused.
constexpr int kMaxRequests = 10;

Error downloadError(const std::string& cause) {
  return Error::wrap("The extension could not be downloaded: %w", Error(cause));
}

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<std::string> urlPart(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK) {
    return std::nullopt;
  }
  CurlText owned(text);
  return std::string(owned.get());
}

// The address exactly as curl will connect to it, so the check and the connection can never
// read the same text differently.
Url connectionAddress(CURLU* url) {
  Url address;
  address.scheme = urlPart(url, CURLUPART_SCHEME).value_or("");
  std::optional<std::string> user = urlPart(url, CURLUPART_USER);
  std::optional<std::string> password = urlPart(url, CURLUPART_PASSWORD);
  if (user || password) {
    address.userinfo = user.value_or("") + ":" + password.value_or("");
  }
  address.host = urlPart(url, CURLUPART_HOST).value_or("");
  address.port = urlPart(url, CURLUPART_PORT).value_or("");
  address.hasAuthority = true;
  return address;
}

// One request and response of a redirect chain.
class Exchange {
 public:
  Exchange(CURL* handle, const CancellationToken& cancellation)
      : handle_(handle), cancellation_(cancellation) {}

  // Runs the request. A response other than 200 is ended after its headers; a 200 response's
  // body is kept within the package limit.
  Status perform(CURLU* url, std::chrono::milliseconds timeLeft) {
    curl_easy_setopt(handle_, CURLOPT_CURLU, url);
    curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS, static_cast<long>(timeLeft.count()));
    curl_easy_setopt(handle_, CURLOPT_HEADERFUNCTION, &Exchange::onHeader);
    curl_easy_setopt(handle_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &Exchange::onBody);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, &Exchange::onProgress);
    curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, errorText_);
    const CURLcode result = curl_easy_perform(handle_);
    // The handle outlives this exchange; it must not keep pointers into it.
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, nullptr);
    if (result == CURLE_OK || (result == CURLE_WRITE_ERROR && endedAfterHeaders_)) {
      curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status_);
      return {};
    }
    // The caller's cancellation wins over whatever the transfer reported on its way out.
    if (cancellation_.cancelled()) {
      return cancellation_.error();
    }
    if (refusal_) {
      return *refusal_;
    }
    return downloadError(errorText_[0] != '\0' ? errorText_ : curl_easy_strerror(result));
  }

  long status() const { return status_; }
  const std::string& location() const { return location_; }
  std::string takeBody() { return std::move(body_); }

 private:
  // curl passes items of one byte; returning less than `count` ends the transfer.
  static size_t onHeader(char* data, size_t, size_t count, void* self) {
    return static_cast<Exchange*>(self)->header(std::string_view(data, count)) ? count : 0;
  }
  static size_t onBody(char* data, size_t, size_t count, void* self) {
    return static_cast<Exchange*>(self)->body(std::string_view(data, count)) ? count : 0;
  }
  static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Exchange*>(self)->cancellation_.cancelled() ? 1 : 0;
  }

  bool header(std::string_view line) {
    if (line.starts_with("HTTP/")) {
      location_.clear();
      return true;
    }
    if (toLowerAscii(line.substr(0, 9)) == "location:") {
      location_ = std::string(trimSpace(line.substr(9)));
      return true;
    }
    if (!trimSpace(line).empty()) {
      return true;
    }
    long status = 0;
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) {  // an interim answer; the real one follows
      return true;
    }
    if (status != 200) {
      // Only a 200 answer's body matters; a redirect's or an error's is not read at all.
      endedAfterHeaders_ = true;
      return false;
    }
    curl_off_t declared = -1;
    curl_easy_getinfo(handle_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    if (declared > static_cast<curl_off_t>(kMaxPackageBytes)) {
      refusal_ = sizeError();
      return false;
    }
    if (declared > 0) {
      body_.reserve(static_cast<std::size_t>(declared));
    }
    return true;
  }

  bool body(std::string_view bytes) {
    if (body_.size() + bytes.size() > kMaxPackageBytes) {
      refusal_ = sizeError();
      return false;
    }
    body_.append(bytes);
    return true;
  }

  CURL* handle_;
  const CancellationToken& cancellation_;
  char errorText_[CURL_ERROR_SIZE] = {};
  long status_ = 0;
  std::string location_;
  std::string body_;
  bool endedAfterHeaders_ = false;
  std::optional<Error> refusal_;
};

Result<CurlEasy> makeClient(const Transport* transport, CurlList& routes) {
  CurlEasy handle(curl_easy_init());
  if (!handle) {
    return downloadError("the HTTP client could not be started");
  }
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // every hop is checked here instead
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (transport != nullptr) {
    for (const std::string& route : transport->connectTo) {
      // Appending returns the list's head, which is new only for the first entry.
      curl_slist* head = curl_slist_append(routes.get(), route.c_str());
      if (head == nullptr) {
        return downloadError("the HTTP client could not be started");
      }
      if (!routes) {
        routes.reset(head);
      }
    }
    curl_easy_setopt(h, CURLOPT_CONNECT_TO, routes.get());
    curl_easy_setopt(h, CURLOPT_PROXY, "");  // the transport alone decides where requests go
    if (!transport->trustedCertificates.empty()) {
      curl_blob certificates{const_cast<char*>(transport->trustedCertificates.data()),
                             transport->trustedCertificates.size(), CURL_BLOB_COPY};
      curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &certificates);
    }
  }
  return handle;
}

}  // namespace

Result<std::string> Download(const CancellationToken& cancellation, std::string_view address,
                             const Transport* transport) {
  CurlUrl url(curl_url());
  if (!url ||
      curl_url_set(url.get(), CURLUPART_URL, std::string(address).c_str(), 0) != CURLUE_OK ||
      !isUpdateService(connectionAddress(url.get()))) {
    return unavailableError();
  }
  CurlList routes;
  Result<CurlEasy> client = makeClient(transport, routes);
  if (!client) {
    return client.error();
  }
  const auto deadline = std::chrono::steady_clock::now() + kTotalTime;
  for (int requests = 1;; ++requests) {
    const auto timeLeft = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (timeLeft.count() <= 0) {
      return downloadError("the download took longer than 120 seconds");
    }
    Exchange exchange(client.value().get(), cancellation);
    if (Status done = exchange.perform(url.get(), timeLeft); !done) {
      return done.error();
    }
    if (exchange.status() == 200) {
      return exchange.takeBody();
    }
    if (!isRedirect(exchange.status()) || exchange.location().empty()) {
      return unavailableError();
    }
    // The target is resolved against the current address, as relative redirects require.
    if (curl_url_set(url.get(), CURLUPART_URL, exchange.location().c_str(), 0) != CURLUE_OK) {
      return downloadError("the server's redirect address could not be read");
    }
    if (requests >= kMaxRequests || !isUpdateService(connectionAddress(url.get()))) {
      return unavailableError();
    }
  }
}

}  // namespace pembrel::extension
