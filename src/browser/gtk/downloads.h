#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/glib_handles.h"

namespace pembrel::browser::gtk {

class WebKitHost;

// A download started by one of the host's tabs.
struct NativeDownload {
  WebKitHost* owner = nullptr;
  GObjectPtr<WebKitDownload> operation;
  std::string tabID;
  std::string id;          // "download-" and the start time in nanoseconds
  bool cancelled = false;  // cancelled through the host
  bool failed = false;
  bool finished = false;
};

// The downloads of one host's tabs, the engine contexts the host follows for them, and the
// folder they are saved in. A download stays until the host closes, and moves with its tab to
// another window. Main thread only.
class Downloads {
 public:
  explicit Downloads(WebKitHost& host) : host_(host) {}
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;
  ~Downloads() { release(); }

  // Follows the downloads of an engine context that one of the host's tabs uses.
  void follow(WebKitWebContext* context);
  // Lets go of every download and every followed context.
  void release();

  // The folder chosen for downloads; empty for the engine's default (the user's Downloads).
  const std::filesystem::path& directory() const { return directory_; }
  Status setDirectory(const std::string& folder);
  Status cancel(const std::string& downloadID);
  // The tab's downloads go with it to another host.
  void moveTab(const std::string& tabID, Downloads& destination);

 private:
  static void started(WebKitWebContext*, WebKitDownload* operation, gpointer self);
  static void contextFinalized(gpointer self, GObject* context);

  WebKitHost& host_;
  std::map<std::string, std::unique_ptr<NativeDownload>> downloads_;
  // Weak, so a private session's context still goes away with its last tab.
  std::vector<WebKitWebContext*> contexts_;
  std::filesystem::path directory_;
};

}  // namespace pembrel::browser::gtk
