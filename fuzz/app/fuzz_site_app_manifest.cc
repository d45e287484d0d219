// A site app's manifest read from arbitrary bytes: it is refused with a message, or it names the
// app and an address the browser can load, and written back and read again it stays the same
// (the address is resolved at every start, so its resolved form must resolve to itself).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/site_app_manifest.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const pembrel::fuzz::ScratchFolder folder("site-app");
  const fs::path executable = folder.path() / "App";
  writeFile(pembrel::app::manifestPath(executable),
            std::string_view(reinterpret_cast<const char*>(data), size));

  pembrel::Result<std::optional<pembrel::app::AppManifest>> loaded =
      pembrel::app::loadManifest(executable);
  if (!loaded) {
    if (loaded.error().message().empty()) {
      std::abort();
    }
    return 0;
  }
  if (!loaded.value() || loaded.value()->ID.empty() || loaded.value()->Name.empty() ||
      loaded.value()->Directory != folder.path()) {
    std::abort();
  }
  const pembrel::app::AppManifest& manifest = *loaded.value();
  writeFile(pembrel::app::manifestPath(executable), pembrel::app::manifestText(manifest));
  pembrel::Result<std::optional<pembrel::app::AppManifest>> again =
      pembrel::app::loadManifest(executable);
  if (!again || !again.value() || again.value()->ID != manifest.ID ||
      again.value()->Name != manifest.Name || again.value()->URL != manifest.URL ||
      again.value()->SeparateProfile != manifest.SeparateProfile) {
    std::abort();
  }
  return 0;
}
