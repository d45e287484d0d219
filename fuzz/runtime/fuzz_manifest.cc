// An installed extension's manifest.json read by the runtime from arbitrary bytes, beside the
// files that manifests commonly name. It is refused with a message, or gives a package with a
// name, an identifier and a manifest version the runtime supports, whose access checks run on
// any address.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "browser/gtk/extensions/extension_package.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
namespace extensions = pembrel::browser::gtk::extensions;

void writeFile(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) {
    std::abort();
  }
}

// The extension's folder with the files the seed manifests name; manifest.json changes per input.
const fs::path& extensionFolder() {
  static const pembrel::fuzz::ScratchFolder scratch("manifest");
  static const fs::path folder = [] {
    const fs::path path = scratch.path() / "extension";
    writeFile(path / "background.js", "chrome.runtime.onInstalled.addListener(() => {});\n");
    writeFile(path / "content.js", "document.body.dataset.seen = '1';\n");
    writeFile(path / "style.css", "body { outline: 1px solid red; }\n");
    writeFile(path / "popup.html", "<!doctype html><title>Popup</title>\n");
    writeFile(path / "rules.json", R"([{"id": 1, "action": {"type": "block"}}])");
    writeFile(path / "_locales" / "en" / "messages.json",
              R"({"name": {"message": "Localised"}, "hello": {"message": "Hello"}})");
    return path;
  }();
  return folder;
}

bool isExtensionID(const std::string& id) {
  return id.size() == 32 &&
         std::all_of(id.begin(), id.end(), [](char c) { return c >= 'a' && c <= 'p'; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& folder = extensionFolder();
  writeFile(folder / "manifest.json", std::string_view(reinterpret_cast<const char*>(data), size));
  pembrel::Result<extensions::ExtensionPackage> package =
      extensions::readExtensionPackage(folder, "en-US");
  if (!package) {
    if (package.error().message().empty()) {
      std::abort();
    }
    return 0;
  }
  const extensions::ExtensionPackage& read = package.value();
  if (read.name.empty() || !isExtensionID(read.id) ||
      (read.manifestVersion != 2 && read.manifestVersion != 3) || !read.manifest.is_object()) {
    std::abort();
  }
  for (const char* path : {"images/icon.png", "page.html", "/a/../popup.html"}) {
    (void)extensions::isWebAccessible(read, path, "https://www.example.com/a", "");
    (void)extensions::isWebAccessible(read, path, "", "abcdefghijklmnopabcdefghijklmnop");
  }
  (void)extensions::matchesAny(read.hostAccess, "https://sub.example.com:8443/x?y#z");
  return 0;
}
