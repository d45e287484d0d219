/*
 * Plays the update service for a client under test, with answers the test can swap between
 * requests. The server calls answer() for a request; it notes the request and copies the current
 * content under mutex_, then replies from that copy without the lock. set(), requests() and
 * count() take the same lock, so a test may call them while a download is running or stalled.
 */
#include "update/release_server.h"

#include <charconv>

namespace pembrel::update::testing {

using extension::testing::HttpsExchange;
using extension::testing::responseHead;

ReleaseServer::ReleaseServer() : server_([this](HttpsExchange& exchange) { answer(exchange); }) {}

// Members are destroyed in reverse order, so server_ goes first. A handler still waiting in
// sendRelease() has to be woken before that.
ReleaseServer::~ReleaseServer() {
  releaseStalled();
}

void ReleaseServer::set(const Content& content) {
  std::lock_guard lock(mutex_);
  content_ = content;
}

void ReleaseServer::releaseStalled() {
  std::lock_guard lock(mutex_);
  stallReleased_ = true;
  released_.notify_all();
}

std::vector<ReleaseServer::Request> ReleaseServer::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

int ReleaseServer::count(const std::string& target) {
  std::lock_guard lock(mutex_);
  int found = 0;
  for (const Request& request : requests_) {
    found += request.target == target ? 1 : 0;
  }
  return found;
}

Service ReleaseServer::service(const std::string& publicKey) const {
  Service service;
  service.address = server_.origin();
  service.publicKey = publicKey;
  service.client.userAgent = "Pembrel-test";
  service.client.transport = server_.transport();
  return service;
}

void ReleaseServer::answer(HttpsExchange& exchange) {
  Content content;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(
        {exchange.target(), exchange.header("Range"), exchange.header("User-Agent")});
    // The copy is taken before the count goes down: with dropHalfway 1 this download sees 1 and is
    // cut, while the next one sees 0 and is whole.
    content = content_;
    if (exchange.target() == kReleasePath && content_.dropHalfway > 0) {
      --content_.dropHalfway;
    }
  }
  const std::string& target = exchange.target();
  if (target == "/linux/version") {
    exchange.send(
        responseHead(200, {"Content-Length: " + std::to_string(content.versionAnswer.size())}) +
        content.versionAnswer);
  } else if (target == kReleasePath) {
    sendRelease(exchange, content);
  } else if (target == std::string(kReleasePath) + ".minisig") {
    exchange.send(responseHead(content.signatureStatus,
                               {"Content-Length: " + std::to_string(content.signature.size())}) +
                  content.signature);
  } else {
    exchange.send(responseHead(404, {"Content-Length: 0"}));
  }
}

void ReleaseServer::sendRelease(HttpsExchange& exchange, const Content& content) {
  const std::string& bytes = content.release;
  std::size_t start = 0;
  const std::string range = exchange.header("Range");
  if (content.honourRanges && range.starts_with("bytes=")) {
    // Parsing stops at the dash, so "bytes=1500-" gives 1500. An end position after the dash is
    // ignored, and the answer runs to the end of the file.
    std::from_chars(range.data() + 6, range.data() + range.size(), start);
    if (start >= bytes.size()) {
      exchange.send(responseHead(
          416, {"Content-Range: bytes */" + std::to_string(bytes.size()), "Content-Length: 0"}));
      return;
    }
    exchange.send(responseHead(
        206, {"Content-Range: bytes " + std::to_string(start) + "-" +
                  std::to_string(bytes.size() - 1) + "/" + std::to_string(bytes.size()),
              "Content-Length: " + std::to_string(bytes.size() - start)}));
  } else {
    exchange.send(responseHead(200, {"Content-Length: " + std::to_string(bytes.size())}));
  }
  const std::string_view rest = std::string_view(bytes).substr(start);
  // The half is taken from what remains: continuing a 1000-byte file at 500 sends 250 more bytes.
  // The head has already promised the full remainder, so the client can tell that the body is
  // short.
  if (content.dropHalfway > 0 || content.stallHalfway) {
    exchange.send(rest.substr(0, rest.size() / 2));
    if (content.stallHalfway) {
      std::unique_lock lock(mutex_);
      // stallReleased_ is not set back, so once released, later stalls pass this wait at once.
      released_.wait(lock, [this] { return stallReleased_; });
    }
    return;  // the connection closes with the file half sent
  }
  exchange.send(rest);
}

}  // namespace pembrel::update::testing
