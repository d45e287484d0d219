/*
 * Serves test pages over loopback HTTP from one background thread and logs the requests that come
 * in, so that a test can wait for what a page did. serve() accepts a connection and hands it to
 * answer(), which logs the path, wakes waitFor() and then sends a page, or an empty body for the
 * reports the page's script makes. The request list is shared between that thread and the test's,
 * so it is read and written under mutex_.
 */
#include "e2e/page_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace pembrel::e2e {

namespace {

// What every page tells the server besides its load: when it gains and loses the keyboard
// ("/report/focus" + path, "/report/blur" + path) and what the user selected in it
// ("/report/selected" + path + "/" + text). A page under "/camera" asks for the camera once
// loaded and reports "/report/stream" + path or "/report/refused" + path.
std::string reportScript(const std::string& path) {
  std::string script = "const report = what => fetch('/report/' + what + '" + path +
                       "', {cache: 'no-store'}).catch(() => {});"
                       "addEventListener('focus', () => report('focus'));"
                       "addEventListener('blur', () => report('blur'));"
                       "document.addEventListener('selectionchange', () => {"
                       "  const text = String(getSelection());"
                       "  if (text) fetch('/report/selected" +
                       path +
                       "/' + encodeURIComponent(text), {cache: 'no-store'}).catch(() => {}); });"
                       "if (document.hasFocus()) report('focus');";
  if (path.starts_with("/camera")) {
    script +=
        "addEventListener('load', () => navigator.mediaDevices.getUserMedia({video: true})"
        ".then(() => report('stream'), () => report('refused')));";
  }
  return script;
}

std::string page(const std::string& path) {
  // Room for "#", six hex digits and the closing NUL; kPageColour gives "#1f8a4c".
  char colour[8];
  std::snprintf(colour, sizeof colour, "#%02x%02x%02x", PageServer::kPageColour[0],
                PageServer::kPageColour[1], PageServer::kPageColour[2]);
  // The empty data: icon keeps the browser from asking for /favicon.ico, which would end up among
  // the recorded requests.
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>Page " + path +
         "</title><link rel=\"icon\" href=\"data:,\"></head>"
         "<body style=\"margin:0;background:" +
         colour + ";color:white;font:32px sans-serif\"><p>Page " + path +
         "</p><script>addEventListener('load', () => fetch('/loaded" + path +
         "', {cache: 'no-store'}).catch(() => {}));" + reportScript(path) +
         "</script></body></html>";
}

}  // namespace

// If a step fails, the constructor prints the error and returns with port_ at 0 and no thread,
// which the destructor recognises by thread_ not being joinable.
PageServer::PageServer(int port) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int reuse = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // getsockname() overwrites the address with the bound one, so port_ holds the real port even
  // when 0 was asked for.
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(wake_, O_CLOEXEC) != 0) {
    std::perror("page server");
    return;
  }
  port_ = ntohs(address.sin_port);
  // Started last, because serve() uses the listener and the pipe at once.
  thread_ = std::thread([this] { serve(); });
}

// Closing the pipe's write end wakes poll() in serve(). The listener and the read end are closed
// after the join, so the thread does not poll a descriptor number that has been given away.
PageServer::~PageServer() {
  if (thread_.joinable()) {
    ::close(wake_[1]);
    thread_.join();
    ::close(wake_[0]);
  }
  ::close(listener_);
}

std::string PageServer::address(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void PageServer::serve() {
  for (;;) {
    pollfd watched[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // A closed write end shows up as POLLHUP, which poll() reports without being asked, so any
    // event on the pipe means stop. It is tested before accepting, so connections still queued at
    // shutdown go unanswered.
    if (::poll(watched, 2, -1) < 0 || watched[1].revents != 0) {
      return;
    }
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection >= 0) {
      answer(connection);
      ::close(connection);
    }
  }
}

void PageServer::answer(int connection) {
  // Connections are served one after the other, so a client that connects and stays silent would
  // hold up the rest; after two seconds without data recv() fails and the loop below ends.
  timeval limit{2, 0};
  ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string request;
  char buffer[4096];
  // The headers may arrive in pieces, so reading goes on until the blank line that ends them or
  // until 64 KiB have come in.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) {
      break;
    }
    request.append(buffer, static_cast<std::size_t>(got));
  }
  // For "GET /first HTTP/1.1" the spaces are at 3 and 10, which gives "/first". The path is kept
  // as sent, so selected text stays percent-encoded: "a b" is logged as "a%20b".
  const std::size_t start = request.find(' ');
  const std::size_t end = request.find(' ', start + 1);
  if (start == std::string::npos || end == std::string::npos) {
    return;
  }
  const std::string path = request.substr(start + 1, end - start - 1);
  {
    // The lock covers just the append, so a slow send() below does not block a test that reads the
    // list.
    std::lock_guard lock(mutex_);
    requests_.push_back({path, std::chrono::steady_clock::now()});
  }
  arrived_.notify_all();
  const bool report = path.starts_with("/loaded") || path.starts_with("/report/");
  const std::string body = report ? std::string() : page(path);
  const std::string reply =
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
      "Cache-Control: no-store\r\nConnection: close\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body;
  ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
}

std::vector<PageServer::Request> PageServer::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t PageServer::count(const std::string& path) {
  std::lock_guard lock(mutex_);
  std::size_t found = 0;
  for (const Request& request : requests_) {
    found += request.path == path ? 1 : 0;
  }
  return found;
}

// Counts from the start of the log, so requests that came before the call count too: to wait for a
// second load, pass 2, not 1. With a count of 0 the comparison never holds and the call runs into
// its limit.
bool PageServer::waitFor(const std::string& path, std::size_t count,
                         std::chrono::milliseconds limit,
                         std::chrono::steady_clock::time_point* at) {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, limit, [&] {
    std::size_t found = 0;
    for (const Request& request : requests_) {
      if (request.path == path && ++found == count) {
        if (at) {
          *at = request.at;
        }
        return true;
      }
    }
    return false;
  });
}

}  // namespace pembrel::e2e
