#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pembrel::e2e {

// A small HTTP server on 127.0.0.1 for whole-program runs. Every path answers a page titled
// after it, painted in kPageColour, that reports its load event by asking for "/loaded" + path.
// Pages also report when they gain or lose the keyboard and what is selected in them (see
// page_server.cc). Records every request path with the time it arrived.
class PageServer {
 public:
  static constexpr unsigned char kPageColour[3] = {0x1f, 0x8a, 0x4c};

  // On `port` of 127.0.0.1, or on a free one for 0.
  explicit PageServer(int port = 0);
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  std::string address(const std::string& path) const;

  struct Request {
    std::string path;
    std::chrono::steady_clock::time_point at;
  };
  std::vector<Request> requests();
  // Waits until `count` requests for `path` have arrived; answers the last one's time.
  bool waitFor(const std::string& path, std::size_t count, std::chrono::milliseconds limit,
               std::chrono::steady_clock::time_point* at = nullptr);
  std::size_t count(const std::string& path);
  int port() const { return port_; }

 private:
  void serve();
  void answer(int connection);

  int listener_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Request> requests_;
  std::thread thread_;
};

}  // namespace pembrel::e2e
