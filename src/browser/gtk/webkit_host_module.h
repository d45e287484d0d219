#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "base/glib_handles.h"
#include "browser/host.h"

typedef struct _WebKitWebContext WebKitWebContext;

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
  EngineInfo Engine() const override;

 private:
  Result<GObjectPtr<WebKitWebContext>> regularContext(const std::filesystem::path& dataDir);

  std::map<std::filesystem::path, GObjectPtr<WebKitWebContext>> contexts_;
};

}  // namespace pembrel::browser::gtk
