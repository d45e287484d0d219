#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "https_server.h"
#include "update/updater.h"

// An update service on 127.0.0.1 for the tests: the version answer, one release file that can
// be continued with range requests, and its signature. What each request asked is recorded.
namespace pembrel::update::testing {

class ReleaseServer {
 public:
  static constexpr const char* kReleasePath = "/releases/linux-x64/pembrel";

  ReleaseServer();
  ~ReleaseServer();

  // What the service answers; set before the requests that should see it.
  struct Content {
    std::string versionAnswer;
    std::string release;
    std::string signature;
    int signatureStatus = 200;
    bool honourRanges = true;
    // The next this many release downloads end after half the file.
    int dropHalfway = 0;
    // Release downloads send half the file, then wait until release() is called.
    bool stallHalfway = false;
  };
  void set(const Content& content);
  void releaseStalled();

  struct Request {
    std::string target;
    std::string range;
    std::string userAgent;
  };
  std::vector<Request> requests();
  // Requests for `target` so far.
  int count(const std::string& target);

  // The service at this server, with `publicKey` as its signing key.
  Service service(const std::string& publicKey) const;
  std::string baseURL() const { return server_.origin() + "/releases"; }

 private:
  void answer(extension::testing::HttpsExchange& exchange);
  void sendRelease(extension::testing::HttpsExchange& exchange, const Content& content);

  std::mutex mutex_;
  std::condition_variable released_;
  bool stallReleased_ = false;
  Content content_;
  std::vector<Request> requests_;
  extension::testing::HttpsServer server_;  // last: answers only once the rest exists
};

}  // namespace pembrel::update::testing
