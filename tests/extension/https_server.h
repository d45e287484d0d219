#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "extension/download.h"

// A real HTTPS server on 127.0.0.1 for the download tests, with a certificate made for the run.
namespace pembrel::extension::testing {

// One request and the way to answer it.
class HttpsExchange {
 public:
  const std::string& target() const { return target_; }  // the request's path and query
  const std::string& host() const { return host_; }      // its Host header
  // The value of a request header (name in any case), empty when absent.
  std::string header(std::string_view name) const;
  // Sends raw bytes; false once the client has gone away or the server stops.
  bool send(std::string_view bytes);

 private:
  friend class HttpsServer;
  void* tls_ = nullptr;
  std::string head_;
  std::string target_;
  std::string host_;
};

// "HTTP/1.1 <status> X" with the headers and "Connection: close".
std::string responseHead(int status, const std::vector<std::string>& headers = {});

class HttpsServer {
 public:
  using Handler = std::function<void(HttpsExchange&)>;

  explicit HttpsServer(Handler handler);
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;
  // Stops accepting, cuts open connections and waits for every handler.
  ~HttpsServer();

  int port() const { return port_; }
  // "https://127.0.0.1:<port>": the certificate names that address too.
  std::string origin() const;
  int requests() const { return requests_.load(); }
  // Sends the three update-service hosts (port 443) to this server and trusts its certificate.
  Transport transport() const;

 private:
  void acceptLoop();
  void serve(int socket);

  Handler handler_;
  void* context_ = nullptr;
  std::string certificatePem_;
  int listener_ = -1;
  int port_ = 0;
  int stopPipe_[2] = {-1, -1};
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  std::vector<int> openSockets_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace pembrel::extension::testing
