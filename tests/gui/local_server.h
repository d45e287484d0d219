#pragma once

#include <libsoup/soup.h>

#include <map>
#include <string>
#include <vector>

namespace pembrel::browser::gtk::testing {

// An HTTP server on 127.0.0.1 that answers from the test's main loop: each path has a fixed
// HTML page (a PNG image for paths ending in ".png"); "/slow" never answers, so a load of it stays
// in progress until stopped.
class LocalServer {
 public:
  explicit LocalServer(std::map<std::string, std::string> pages);
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  std::string url(const std::string& path) const;

 private:
  static void answer(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                     gpointer self);

  std::map<std::string, std::string> pages_;
  SoupServer* server_;
  unsigned port_ = 0;
  std::vector<SoupServerMessage*> held_;
};

}  // namespace pembrel::browser::gtk::testing
