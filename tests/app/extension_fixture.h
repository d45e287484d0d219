#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/controller_fixture.h"
#include "extension/crx.h"
#include "https_server.h"
#include "packages.h"

namespace pembrel::testing {

// A browser whose store update service is a real HTTPS server on 127.0.0.1, serving signed
// packages that the test makes, and whose engine keeps a working extension table.
class ExtensionController : public Controller {
 protected:
  using HttpsExchange = extension::testing::HttpsExchange;

  // The store's identifier of the first test key, and a link to its item page.
  const std::string storeID = extension::idFromKey(extension::testing::firstKey().publicKey());
  const std::string storeLink = "https://chromewebstore.google.com/detail/notes/" + storeID;

  std::mutex served;
  std::map<std::string, std::string> packages;  // store identifier -> the package it serves
  // When set, answers the package request instead (the test plays a slow or broken service).
  std::function<void(HttpsExchange&)> packageAnswer;
  extension::testing::HttpsServer server{[this](HttpsExchange& exchange) { serve(exchange); }};

  ExtensionController() {
    // Engine answers arrive later on the main thread, as the engine's do.
    hosts.post = [this](std::function<void()> work) { shell.post(std::move(work)); };
    offer(storeID, extension::testing::signedCrx(extension::testing::firstKey(), notesArchive()));
  }

  // Starts the browser with one ordinary tab; its front end is ready.
  void startBrowser(model::State state = withTabs({savedTab("https://example.com/")})) {
    launch(std::move(state), false);
    root->extensionInstalls().storeTransport = server.transport();
    frontEndReady(shell.windows.size() - 1);
  }

  void offer(const std::string& id, std::string package) {
    std::lock_guard lock(served);
    packages[id] = std::move(package);
  }

  // A small extension named Notes with two permissions, a site and an options page.
  static std::string notesArchive(const std::string& manifest = notesManifest()) {
    extension::testing::ZipBuilder zip;
    zip.file("manifest.json", manifest).file("options.html", "<p>Options</p>");
    return zip.build();
  }
  static std::string notesManifest() {
    return R"({"manifest_version": 3, "name": "Notes", "version": "1.2",
               "description": "Keeps notes", "permissions": ["tabs", "storage"],
               "host_permissions": ["https://example.com/*"], "options_page": "/options.html"})";
  }

  std::filesystem::path extensionsFolder() const {
    return folder.path() / "Browser" / "Extensions";
  }
  // The names in the extensions folder, sorted.
  std::vector<std::string> extensionFolders() const {
    std::vector<std::string> names;
    std::error_code missing;
    for (const auto& entry : std::filesystem::directory_iterator(extensionsFolder(), missing)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The review's token from an answer to "extension-prepare".
  static std::string tokenOf(const Result<std::string>& review) {
    EXPECT_TRUE(review.ok()) << review.error().message();
    return review ? parseJson(review.value()).value()["token"].get<std::string>() : "";
  }

 private:
  // The update service: the request redirects to the content host, which sends the package.
  void serve(HttpsExchange& exchange) {
    const std::string& target = exchange.target();
    const size_t named = target.find("id%3D");
    if (target.starts_with("/service/update2/crx?") && named != std::string::npos) {
      exchange.send(extension::testing::responseHead(
          302, {"Location: https://clients2.googleusercontent.com/crx/blobs/" +
                target.substr(named + 5, 32)}));
      return;
    }
    if (packageAnswer) {
      packageAnswer(exchange);
      return;
    }
    std::string package;
    {
      std::lock_guard lock(served);
      const auto found = packages.find(target.substr(target.rfind('/') + 1));
      if (found == packages.end()) {
        exchange.send(extension::testing::responseHead(404, {"Content-Length: 0"}));
        return;
      }
      package = found->second;
    }
    exchange.send(extension::testing::responseHead(
        200, {"Content-Length: " + std::to_string(package.size())}));
    exchange.send(package);
  }
};

}  // namespace pembrel::testing
