#pragma once

#include <libsoup/soup.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pembrel::browser::gtk::testing {

// An HTTP server on 127.0.0.1 that answers from the test's main loop: each path has a fixed
// HTML page (a PNG image for paths ending in ".png", a WebM video for ".webm"); "/slow" never
// answers, so a load of it stays in progress until stopped. Pages under "/strict-styles/" come
// with a Content-Security-Policy that allows only the site's own style sheets.
//
// Files to download, as attachments named by the path's last element:
// - "/files/<name>": the text "contents of <name>";
// - "/large/<name>": kLargeFileBytes with their length, one block of kBlockBytes at a time, so a
//   download of it reports progress before it ends;
// - "/stalled/<name>": announces kLargeFileBytes, sends one block and then nothing more, so a
//   download of it runs until it is cancelled.
class LocalServer {
 public:
  static constexpr std::size_t kBlockBytes = 64 * 1024;
  static constexpr std::size_t kLargeFileBytes = 16 * kBlockBytes;

  explicit LocalServer(std::map<std::string, std::string> pages);
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // The address of a path on 127.0.0.1, or on `host` (another name of the same server).
  std::string url(const std::string& path, const std::string& host = "127.0.0.1") const;

 private:
  // A response body written a block at a time.
  struct Stream {
    SoupServerMessage* message = nullptr;  // a reference of its own
    std::size_t blocksLeft = 0;
    bool ends = true;  // the body is complete after the last block
    guint timer = 0;   // the next block's GLib source; 0 when none is due
  };

  static void answer(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                     gpointer self);
  // Starts an attachment that announces kLargeFileBytes and sends `blocks` blocks of them; the
  // response `ends` after them, or stays open.
  void stream(SoupServerMessage* message, const std::string& name, std::size_t blocks, bool ends);
  static gboolean sendBlock(gpointer stream);
  static void streamFinished(SoupServerMessage*, gpointer stream);
  static void stopStream(Stream& stream);

  std::map<std::string, std::string> pages_;
  SoupServer* server_;
  unsigned port_ = 0;
  std::vector<SoupServerMessage*> held_;
  std::vector<std::unique_ptr<Stream>> streams_;
};

}  // namespace pembrel::browser::gtk::testing
