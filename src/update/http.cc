/*
 * Fetches over HTTPS with libcurl, either into memory up to a limit or into a file that can be
 * continued. Request sets up the handle and routes libcurl's callbacks to virtual handlers:
 * answered() judges the final response's headers before its body arrives, and body() stores the
 * bytes. A handler stops a transfer by returning false, and perform() then decides which error the
 * caller sees. DownloadFile repeats a request from the start when the server cannot continue the
 * file. Everything runs on the calling thread, which blocks until the transfer ends.
 */
#include "update/http.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "base/strings.h"
#include "extension/curl_handles.h"
#include "update/file_calls.h"

namespace pembrel::update {

namespace {

// These constants are long because curl_easy_setopt is variadic and reads a long for such options;
// an int could be misread.
constexpr long kConnectSeconds = 30;
// A transfer slower than 1 KiB/s for a whole minute has stalled.
constexpr long kLowSpeedBytes = 1024;
constexpr long kLowSpeedSeconds = 60;
constexpr long kMaxRedirects = 5;

Error downloadError(const std::string& cause) {
  return Error::wrap("The update could not be downloaded: %w", Error(cause));
}

// Reads errno, so it must be called right after the failing call, before another one can change
// it.
Error systemError(const std::string& what, const std::filesystem::path& file) {
  return Error(what + " " + file.string() + ": " + std::strerror(errno) + ".");
}

// Accepts digits alone: "4096" gives 4096, while an empty text, "-5", "12x" and a value beyond 64
// bits give nothing.
std::optional<std::uint64_t> parseNumber(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (problem != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

// The header lines of the response being received; a new status line starts them afresh, so
// after redirects they describe the last response only.
class Headers {
 public:
  // False once the blank line after them was seen.
  void add(std::string_view line) {
    if (line.starts_with("HTTP/")) {
      const std::string_view trimmed = trimSpace(line);
      const std::size_t space = trimmed.find(' ');
      // Keeps the code together with the reason: "HTTP/1.1 404 Not Found" becomes "404 Not Found",
      // and "HTTP/2 200" becomes "200".
      statusText_ = space == std::string_view::npos ? "" : std::string(trimmed.substr(space + 1));
      contentRange_.clear();
      location_ = false;
      return;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      return;
    }
    // Header names are case-insensitive, and HTTP/2 sends them in lower case.
    const std::string name = toLowerAscii(line.substr(0, colon));
    if (name == "content-range") {
      contentRange_ = std::string(trimSpace(line.substr(colon + 1)));
    } else if (name == "location") {
      location_ = true;
    }
  }

  const std::string& statusText() const { return statusText_; }
  const std::string& contentRange() const { return contentRange_; }
  bool location() const { return location_; }

 private:
  std::string statusText_;
  std::string contentRange_;
  bool location_ = false;
};

// A handle set up the one way every update request is made.
class Request {
 public:
  // The object hands its own address to libcurl, so it must stay where it is, hence no copying.
  // The callbacks run during perform(), when the derived class is fully built and its overrides
  // are in place.
  Request(const Client& client, std::string_view address, const CancellationToken& cancellation)
      : handle_(curl_easy_init()), cancellation_(cancellation), address_(address) {
    CURL* h = handle_.get();
    if (!h) {
      // A constructor can return no error, so perform() reports the missing handle.
      return;
    }
    curl_easy_setopt(h, CURLOPT_URL, address_.c_str());
    // Keeps libcurl from using signals, which are unsafe in a program with several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // libcurl calls the progress function only with this set to 0; without it a cancellation would
    // go unnoticed during the transfer.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Only HTTPS, also after a redirect: the version answer decides what is downloaded.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
    curl_easy_setopt(h, CURLOPT_USERAGENT, client.userAgent.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText_);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Request::onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Request::onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Request::onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    if (client.transport) {
      for (const std::string& route : client.transport->connectTo) {
        // Appending to an existing list returns the same head, so just the first result is taken
        // over; resetting routes_ to it again would free the list in use. libcurl does not copy
        // the list, so routes_ has to live as long as the transfer.
        curl_slist* head = curl_slist_append(routes_.get(), route.c_str());
        if (head && !routes_) {
          routes_.reset(head);
        }
      }
      curl_easy_setopt(h, CURLOPT_CONNECT_TO, routes_.get());
      curl_easy_setopt(h, CURLOPT_PROXY, "");  // the transport alone decides where requests go
      if (!client.transport->trustedCertificates.empty()) {
        // CURL_BLOB_COPY makes libcurl take its own copy, so this local struct may go out of scope
        // before the transfer.
        curl_blob certificates{const_cast<char*>(client.transport->trustedCertificates.data()),
                               client.transport->trustedCertificates.size(), CURL_BLOB_COPY};
        curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &certificates);
      }
    }
  }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;
  virtual ~Request() = default;

  CURL* handle() const { return handle_.get(); }

  // Runs the transfer; a refusal of a handler wins over the transport's own report of it.
  Status perform() {
    if (!handle_) {
      return downloadError("the HTTP client could not be started");
    }
    const CURLcode result = curl_easy_perform(handle_.get());
    // The order matters: a cancelled or refused transfer also makes libcurl report an abort or
    // write error, which would hide the real cause. Cancellation comes first, even when the
    // transfer itself succeeded.
    if (cancellation_.cancelled()) {
      return cancellation_.error();
    }
    if (refusal_) {
      return *refusal_;
    }
    if (result != CURLE_OK) {
      // The error buffer holds the more detailed text but may be empty, in which case the general
      // text for the code is used.
      return downloadError(errorText_[0] != '\0' ? errorText_ : curl_easy_strerror(result));
    }
    return {};
  }

  long status() const {
    long status = 0;
    curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &status);
    return status;
  }
  const Headers& headers() const { return headers_; }

 protected:
  // Ends the transfer with this error.
  bool refuse(Error error) {
    // Returns false so that a handler can store the error and stop the transfer in one statement.
    refusal_ = std::move(error);
    return false;
  }
  // The blank line after a final answer's headers (not an interim one, not a redirect that is
  // followed): false ends the transfer.
  virtual bool answered() { return true; }
  virtual bool body(std::string_view bytes) = 0;
  virtual void progressed(curl_off_t /*total*/, curl_off_t /*now*/) {}

 private:
  static size_t onHeader(char* data, size_t, size_t count, void* self) {
    // libcurl treats a returned count other than the one it passed as a failure and ends the
    // transfer.
    return static_cast<Request*>(self)->header(std::string_view(data, count)) ? count : 0;
  }
  static size_t onBody(char* data, size_t, size_t count, void* self) {
    return static_cast<Request*>(self)->body(std::string_view(data, count)) ? count : 0;
  }
  static int onProgress(void* self, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* request = static_cast<Request*>(self);
    // A nonzero return aborts the transfer. libcurl also calls this while no data moves, so a
    // stalled transfer can be cancelled too.
    if (request->cancellation_.cancelled()) {
      return 1;
    }
    request->progressed(total, now);
    return 0;
  }

  bool header(std::string_view line) {
    // libcurl passes the header lines one at a time, and the blank one closes a response's
    // headers.
    if (!trimSpace(line).empty()) {
      headers_.add(line);
      return true;
    }
    const long code = status();
    // A 100 or a 302 with a Location is followed by another response, so no judgement yet. A 304
    // without a Location is final and goes to answered().
    if (code < 200 || (code >= 300 && code < 400 && headers_.location())) {
      return true;
    }
    return answered();
  }

  extension::CurlEasy handle_;
  extension::CurlList routes_;
  const CancellationToken& cancellation_;
  std::string address_;
  char errorText_[CURL_ERROR_SIZE] = {};
  Headers headers_;
  std::optional<Error> refusal_;
};

// A body kept in memory up to a limit.
class TextRequest : public Request {
 public:
  TextRequest(const Client& client, std::string_view address, std::size_t maxBytes,
              const Error& tooLarge, const CancellationToken& cancellation)
      : Request(client, address, cancellation), maxBytes_(maxBytes), tooLarge_(tooLarge) {}

  std::string takeBody() { return std::move(body_); }

 private:
  bool answered() override {
    curl_off_t declared = -1;
    curl_easy_getinfo(handle(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    // Refuses early when the declared length is over the limit. An unknown length is -1 and
    // passes, which is why body() counts as well.
    if (declared > 0 && static_cast<std::uint64_t>(declared) > maxBytes_) {
      return refuse(tooLarge_);
    }
    return true;
  }
  bool body(std::string_view bytes) override {
    // Tested before appending, so body_ never grows past the limit; a body of exactly maxBytes_
    // passes.
    if (body_.size() + bytes.size() > maxBytes_) {
      return refuse(tooLarge_);
    }
    body_.append(bytes);
    return true;
  }

  std::size_t maxBytes_;
  Error tooLarge_;
  std::string body_;
};

// A body written into a file, continuing what the file holds when `resumed` is above 0.
class FileRequest : public Request {
 public:
  FileRequest(const Client& client, std::string_view address, int fd,
              const std::filesystem::path& file, std::uint64_t resumed,
              const CancellationToken& cancellation,
              const std::function<void(const DownloadProgress&)>& progress,
              std::chrono::milliseconds interval)
      : Request(client, address, cancellation),
        fd_(fd),
        file_(file),
        progress_(progress),
        interval_(interval) {
    progressed_.resumed = resumed;
    if (resumed > 0) {
      // An open-ended range: with 4096 bytes on disk, "4096-" asks for everything from offset 4096
      // on.
      range_ = std::to_string(resumed) + "-";
      curl_easy_setopt(handle(), CURLOPT_RANGE, range_.c_str());
    }
  }

  // The server cannot continue the file: it must be fetched whole.
  bool startAfresh() const { return startAfresh_; }

 private:
  bool answered() override {
    const long code = status();
    curl_off_t declared = -1;
    curl_easy_getinfo(handle(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    const std::uint64_t length = declared > 0 ? static_cast<std::uint64_t>(declared) : 0;
    if (code == 206 && progressed_.resumed > 0) {
      const std::optional<std::uint64_t> start = rangeStart();
      // A missing or unreadable Content-Range compares unequal too. Writing bytes from another
      // position would corrupt the file, so it is fetched whole instead.
      if (start != progressed_.resumed) {
        startAfresh_ = true;
        // No error is stored here: DownloadFile looks at startAfresh() before it uses the result
        // of perform().
        return false;
      }
      // The declared length covers just the remaining part: 4096 bytes held and 5904 declared give
      // a total of 10000. A total of 0 means unknown.
      progressed_.total = length > 0 ? progressed_.resumed + length : 0;
      return true;
    }
    // The server has nothing from that offset on, which also happens when the file is already
    // complete; it is then fetched again.
    if (code == 416 && progressed_.resumed > 0) {
      startAfresh_ = true;
      return false;
    }
    // A 206 to a request without a range ends here too, as does any error status, so an error page
    // is never written into the file.
    if (code != 200) {
      return refuse(downloadError("the server answered " + headers().statusText()));
    }
    // The whole file, whatever was asked: the old bytes go.
    if (progressed_.resumed > 0 && truncateToEmpty(fd_) != 0) {
      return refuse(systemError("The update could not be saved to", file_));
    }
    progressed_.resumed = 0;
    progressed_.total = length;
    return true;
  }

  // The first byte position of "bytes START-END/TOTAL".
  std::optional<std::uint64_t> rangeStart() const {
    std::string_view range = headers().contentRange();
    if (!range.starts_with("bytes ")) {
      return std::nullopt;
    }
    range.remove_prefix(6);
    return parseNumber(range.substr(0, range.find('-')));
  }

  bool body(std::string_view bytes) override {
    // Writes go to explicit offsets, so the descriptor's own position plays no part.
    const std::uint64_t at = progressed_.resumed + progressed_.transferred;
    std::size_t written = 0;
    while (written < bytes.size()) {
      const std::ptrdiff_t count =
          writeAt(fd_, bytes.data() + written, bytes.size() - written, at + written);
      if (count < 0 && errno == EINTR) {
        continue;
      }
      // A count of 0 is treated as a failure, since repeating it could loop forever.
      if (count <= 0) {
        return refuse(systemError("The update could not be saved to", file_));
      }
      written += static_cast<std::size_t>(count);
    }
    progressed_.transferred += bytes.size();
    return true;
  }

  void progressed(curl_off_t, curl_off_t) override {
    const auto now = std::chrono::steady_clock::now();
    // The interval also runs from construction, so a short download may report nothing, and the
    // last bytes may go unreported. The caller learns of the end from the returned status.
    if (!progress_ || now - lastReport_ < interval_) {
      return;
    }
    lastReport_ = now;
    progress_(progressed_);
  }

  int fd_;
  // This and progress_ refer to the caller's objects, which must outlive the request.
  const std::filesystem::path& file_;
  const std::function<void(const DownloadProgress&)>& progress_;
  std::chrono::milliseconds interval_;
  std::chrono::steady_clock::time_point lastReport_ = std::chrono::steady_clock::now();
  std::string range_;
  DownloadProgress progressed_;
  bool startAfresh_ = false;
};

// Closes a file descriptor on every path.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (fd_ >= 0) {
      closeFile(fd_);
    }
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

// An HTTP error status still counts as success here; the caller has to look at response.status.
Result<Response> Fetch(const Client& client, std::string_view address, std::size_t maxBytes,
                       const Error& tooLarge, const CancellationToken& cancellation) {
  TextRequest request(client, address, maxBytes, tooLarge, cancellation);
  if (Status done = request.perform(); !done) {
    return done.error();
  }
  Response response;
  response.status = request.status();
  response.statusText = request.headers().statusText();
  response.body = request.takeBody();
  return response;
}

Status DownloadFile(const Client& client, std::string_view address,
                    const std::filesystem::path& file, const CancellationToken& cancellation,
                    const std::function<void(const DownloadProgress&)>& progress,
                    std::chrono::milliseconds interval) {
  // When the download fails midway, the bytes already written stay, and the next call continues
  // after them.
  const FileHandle fd(openForResume(file));
  if (fd.get() < 0) {
    return systemError("The update could not be saved to", file);
  }
  std::uint64_t resumed = 0;
  if (fileSize(fd.get(), resumed) != 0) {
    return systemError("The update could not be saved to", file);
  }
  // At most twice: once continuing the file, once afresh when the server cannot continue it.
  for (;;) {
    FileRequest request(client, address, fd.get(), file, resumed, cancellation, progress, interval);
    const Status done = request.perform();
    if (!request.startAfresh()) {
      return done;
    }
    if (truncateToEmpty(fd.get()) != 0) {
      return systemError("The update could not be saved to", file);
    }
    // With 0 the next request sends no range and cannot ask for another fresh start, which is what
    // ends the loop.
    resumed = 0;
  }
}

}  // namespace pembrel::update
