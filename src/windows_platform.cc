#include "windows_platform.h"

namespace pembrel {

namespace {

// Until the WebView2 engine host joins the program, every window runs its front end without
// pages, and says so: the controller shows "WebView2 could not start: ..." in the window.
class NoEngineHosts : public browser::HostModule {
 public:
  Result<std::unique_ptr<browser::Host>> New(browser::NativeWindow, const std::filesystem::path&,
                                             browser::EventCallback) override {
    return Error("this build of Pembrel has no engine host for Windows");
  }
  void SetPrivateExtensions(std::vector<browser::PrivateExtension>) override {}
  void CleanPrivateProfiles(const std::filesystem::path&) override {}
};

}  // namespace

browser::HostModule& windowsHosts() {
  static NoEngineHosts hosts;
  return hosts;
}

std::shared_ptr<shell::DesktopIntegration> windowsDesktop(const std::filesystem::path&) {
  return nullptr;
}

}  // namespace pembrel
