#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "base/glib_handles.h"
#include "browser/host.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebsiteDataManager WebKitWebsiteDataManager;

namespace pembrel::browser::gtk {

// Makes WebKitGTK hosts. All windows of one profile share one engine context (cookies, caches,
// storage), made on first use below the profile's folder.
class WebKitHostModule final : public HostModule {
 public:
  WebKitHostModule() = default;
  ~WebKitHostModule() override;
  WebKitHostModule(const WebKitHostModule&) = delete;
  WebKitHostModule& operator=(const WebKitHostModule&) = delete;

  // `parent` is the shell's GtkWindow, whose child must be a GtkOverlay over the front end's
  // view (README.md in this folder).
  Result<std::unique_ptr<Host>> New(NativeWindow parent, const std::filesystem::path& dataDir,
                                    EventCallback callback) override;
  void SetPrivateExtensions(std::vector<PrivateExtension> extensions) override;
  void CleanPrivateProfiles(const std::filesystem::path& dataDir) override;
  // Makes the profile's engine context and starts its first page process.
  void Prepare(const std::filesystem::path& dataDir) override;
  // The data store of the profile in `dataDir` (made with the profile's engine context on first
  // use), for views outside the pages that should share its network process; none when the
  // profile's folders cannot be made.
  GObjectPtr<WebKitWebsiteDataManager> websiteData(const std::filesystem::path& dataDir);
  EngineInfo Engine() const override;

 private:
  Result<GObjectPtr<WebKitWebContext>> regularContext(const std::filesystem::path& dataDir);
  // The regular context of a checked data folder, which it makes when missing. UI thread only.
  Result<GObjectPtr<WebKitWebContext>> preparedContext(const std::filesystem::path& dataDir);

  std::map<std::filesystem::path, GObjectPtr<WebKitWebContext>> contexts_;
};

}  // namespace pembrel::browser::gtk
