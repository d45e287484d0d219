#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "browser/host.h"

namespace pembrel::browser::win {

// Makes WebView2 hosts in Win32 shell windows. The views of all windows share the engine's
// user data folder below the profile's folder ("WebView2"), so one regular profile serves every
// window's ordinary tabs.
class WinHostModule final : public HostModule {
 public:
  // `parent` is the shell's top-level HWND; New must run on the thread that owns it.
  Result<std::unique_ptr<Host>> New(NativeWindow parent, const std::filesystem::path& dataDir,
                                    EventCallback callback) override;
  void SetPrivateExtensions(std::vector<PrivateExtension> extensions) override;
  void CleanPrivateProfiles(const std::filesystem::path& dataDir) override;
  EngineInfo Engine() const override;
};

}  // namespace pembrel::browser::win
