// Installing extensions through `Command`: the store's update service is a real HTTPS server on
// 127.0.0.1, the engine the fake host's extension table.

#include <gmock/gmock.h>

#include <fstream>

#include "app/extension_fixture.h"
#include "base/base64.h"
#include "browser/extension_errors.h"
#include "extension/errors.h"
#include "extension/store.h"

namespace pembrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

constexpr char kAnother[] =
    "Another extension is being installed. Finish that installation before starting another.";

class ExtensionInstall : public ExtensionController {
 protected:
  // After a failure: nothing staged, the slot free in every window, the list as before.
  void expectNothingLeft() {
    for (const std::string& name : extensionFolders()) {
      EXPECT_THAT(name, ::testing::Not(StartsWith(".staging-")));
    }
    for (const app::App* open : root->windowList().windows) {
      EXPECT_EQ(published(*open).Installing, "");
    }
    EXPECT_THAT(root->state.Extensions, IsEmpty());
    EXPECT_FALSE(fileExists("extensions.json"));
    EXPECT_THAT(root->extensionInstalls().pending, IsEmpty());
  }
};

TEST_F(ExtensionInstall, AStorePackageIsReviewedInstalledPublishedAndStored) {
  startBrowser();
  app::App& second = root->newWindow(std::nullopt);
  frontEndReady(1);

  Result<std::string> review = command("extension-prepare", "", storeLink);
  ASSERT_TRUE(review.ok()) << review.error().message();
  const Json answer = parseJson(review.value()).value();
  const std::string token = answer["token"];
  EXPECT_EQ(review.value(),
            dumpJson(Json{{"detail",
                           "This extension will be able to:\n\n\u2022 storage\n\u2022 tabs\n"
                           "\u2022 Read and change data on https://example.com/*\n\nChrome "
                           "extension compatibility varies. Install packages only from "
                           "developers you trust."},
                          {"title", "Install Notes?"},
                          {"token", token}}));
  EXPECT_THAT(token, ::testing::MatchesRegex("[0-9a-f]{24}"));
  // The slot shows in every window while the user reads the review.
  EXPECT_EQ(published(*root).Installing, storeID);
  EXPECT_EQ(published(second).Installing, storeID);
  EXPECT_THAT(extensionFolders(), ElementsAre(StartsWith(".staging-")));

  ASSERT_TRUE(commandFrom(*root, "extension-install", "", token).ok());

  const model::State shown = published(second);
  ASSERT_EQ(shown.Extensions.size(), 1u);
  const model::Extension& record = shown.Extensions[0];
  EXPECT_EQ(record.ID, storeID);
  EXPECT_EQ(record.Name, "Notes");
  EXPECT_EQ(record.Version, "1.2");
  EXPECT_EQ(record.Summary, "Keeps notes");
  EXPECT_THAT(record.Permissions, ElementsAre("storage", "tabs"));
  EXPECT_THAT(record.WebsiteAccess, ElementsAre("https://example.com/*"));
  EXPECT_EQ(record.OptionsPage, "/options.html");
  EXPECT_TRUE(record.Enabled);
  EXPECT_THAT(record.Folder, ::testing::MatchesRegex(storeID + "-[0-9a-f]{8}"));
  EXPECT_EQ(shown.Installing, "");
  EXPECT_EQ(published(*root).Extensions, shown.Extensions);
  EXPECT_EQ(stored<std::vector<model::Extension>>("extensions"), shown.Extensions);
  EXPECT_THAT(extensionFolders(), ElementsAre(record.Folder));
  // The engine loaded the folder under the store's identifier, thanks to the key written in.
  EXPECT_THAT(hosts.extensions, ElementsAre(browser::Extension{storeID, "Notes", true, ""}));
  EXPECT_TRUE(std::filesystem::exists(extensionsFolder() / record.Folder / "options.html"));

  // The token was used up.
  Result<std::string> again = command("extension-install", "", token);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message(), "This installation is no longer available. Start it again.");
  Result<std::string> reinstall = command("extension-prepare", "", storeLink);
  ASSERT_FALSE(reinstall.ok());
  EXPECT_EQ(reinstall.error().message(),
            "This Chrome extension is already installed. Remove it before installing a newer "
            "version.");
  EXPECT_EQ(published(*root).Installing, "");
}

TEST_F(ExtensionInstall, WhatTheEngineCannotProvideShowsButIsNotStored) {
  startBrowser();
  hosts.unsupportedNotice = "Not supported here: webRequestBlocking";
  const std::string token = parseJson(command("extension-prepare", "", storeLink).value())
                                .value()["token"]
                                .get<std::string>();

  ASSERT_TRUE(command("extension-install", "", token).ok());

  ASSERT_EQ(published(*root).Extensions.size(), 1u);
  EXPECT_EQ(published(*root).Extensions[0].Error, "Not supported here: webRequestBlocking");
  EXPECT_EQ(stored<std::vector<model::Extension>>("extensions").at(0).Error, "");
}

TEST_F(ExtensionInstall, CancellingDropsTheStagedFolderAndFreesTheSlot) {
  startBrowser();
  const std::string token = tokenOf(command("extension-prepare", "", storeLink));

  EXPECT_TRUE(command("extension-cancel", "", token).ok());
  EXPECT_TRUE(command("extension-cancel", "", token).ok());  // never fails
  EXPECT_TRUE(command("extension-cancel", "", "unknown").ok());
  expectNothingLeft();
  Result<std::string> install = command("extension-install", "", token);
  ASSERT_FALSE(install.ok());
  EXPECT_EQ(install.error().message(), "This installation is no longer available. Start it again.");
  EXPECT_THAT(hostOf(*root).callsOf("AddExtension"), IsEmpty());
}

TEST_F(ExtensionInstall, ASecondInstallationWaitsForTheFirstInEveryWindow) {
  startBrowser();
  app::App& second = root->newWindow(std::nullopt);
  frontEndReady(1);
  const std::string token = tokenOf(command("extension-prepare", "", storeLink));
  const int requests = server.requests();

  const std::filesystem::path zip = folder.path() / "notes.zip";
  std::ofstream(zip, std::ios::binary) << notesArchive();
  shellWindow(second).fileAnswer = zip.string();
  for (const std::string name : {"extension-prepare", "extension-choose-file"}) {
    Result<std::string> refused = commandFrom(second, name, "", storeLink);
    ASSERT_FALSE(refused.ok()) << name;
    EXPECT_EQ(refused.error().message(), kAnother);
  }
  EXPECT_EQ(server.requests(), requests);  // nothing was downloaded
  EXPECT_EQ(extensionFolders().size(), 1u);
  EXPECT_TRUE(command("extension-install", "", token).ok());
}

// Bad input in the preparation: each ends with its message and leaves nothing behind.
TEST_F(ExtensionInstall, PreparationFailuresLeaveNothingBehind) {
  const std::string archive = notesArchive();
  std::string tampered = extension::testing::signedCrx(extension::testing::firstKey(), archive);
  tampered[tampered.size() - 30] ^= 0x01;
  extension::testing::ZipBuilder unsafe;
  unsafe.file("manifest.json", notesManifest()).file("../outside.js", "alert(1)");
  const std::string unsafeArchive = unsafe.build();
  struct Case {
    std::string name;
    std::string link;
    std::string package;  // what the service sends for the store identifier
    std::string message;
  };
  const std::string otherLink =
      "https://chromewebstore.google.com/detail/other/" + std::string(32, 'c');
  const std::vector<Case> cases = {
      {"a link that names no extension", "https://chromewebstore.google.com/category/extensions",
       "", extension::noExtensionInLinkError().message()},
      {"not a store link", "https://example.com/detail/" + storeID, "",
       extension::notStoreLinkError().message()},
      {"a package signed by another key", storeLink,
       extension::testing::signedCrx(extension::testing::secondKey(), archive),
       extension::identifierMismatchError().message()},
      {"a package whose signature does not match", storeLink, tampered,
       extension::signatureError().message()},
      {"a package the service does not have", otherLink, "",
       extension::unavailableError().message()},
      {"a ZIP with a path out of its folder", storeLink,
       extension::testing::signedCrx(extension::testing::firstKey(), unsafeArchive),
       "This extension's archive contains an unsafe path: ../outside.js"},
      {"a manifest that is not JSON", storeLink,
       extension::testing::signedCrx(extension::testing::firstKey(),
                                     notesArchive("{\"name\": \"Notes\", ")),
       "This extension's manifest.json could not be read: "},
  };
  startBrowser();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    offer(storeID, c.package);
    Result<std::string> review = command("extension-prepare", "", c.link);
    ASSERT_FALSE(review.ok());
    EXPECT_THAT(review.error().message(), StartsWith(c.message));
    expectNothingLeft();
    EXPECT_FALSE(std::filesystem::exists(extensionsFolder() / "outside.js"));
  }
}

TEST_F(ExtensionInstall, AReviewOfAClosedWindowIsDroppedAndAnotherWindowMayInstall) {
  startBrowser();
  app::App& second = root->newWindow(std::nullopt);
  frontEndReady(1);
  const std::string token = tokenOf(commandFrom(second, "extension-prepare", "", storeLink));

  shellWindow(second).close();
  shell.runPending();
  root->backgroundTasks().drain();

  expectNothingLeft();
  EXPECT_EQ(command("extension-install", "", token).error().message(),
            "This installation is no longer available. Start it again.");
  EXPECT_TRUE(
      command("extension-install", "", tokenOf(command("extension-prepare", "", storeLink))).ok());
}

TEST_F(ExtensionInstall, ClosingTheWindowStopsItsDownload) {
  startBrowser();
  app::App& second = root->newWindow(std::nullopt);
  frontEndReady(1);
  // The service starts a large package and keeps sending until the browser hangs up; the
  // window closes as soon as the download has begun.
  packageAnswer = [&](HttpsExchange& exchange) {
    shell.post([&] { shellWindow(second).close(); });
    exchange.send(extension::testing::responseHead(200, {"Content-Length: 100000000"}));
    const std::string chunk(16 * 1024, 'x');
    while (exchange.send(chunk)) {
    }
  };

  Result<std::string> review = commandFrom(second, "extension-prepare", "", storeLink);

  ASSERT_FALSE(review.ok());
  EXPECT_EQ(review.error(), CancellationToken::cancelledError());
  expectNothingLeft();
}

// Failures of the install step: the installed folder and the engine's copy go, the slot frees.
TEST_F(ExtensionInstall, InstallFailuresRemoveWhatTheyMade) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"the engine cannot run extensions",
       [this] {
         hostOf(*root).failures.insert_or_assign("AddExtension",
                                                 browser::extensionsUnsupportedError());
       },
       "Chrome extensions are not supported by this engine"},
      {"the engine refuses the folder",
       [this] {
         hosts.extensionFailures.insert_or_assign(
             "AddExtension", Error("WebView2 could not add the extension (HRESULT 0x80004005)"));
       },
       "WebView2 could not add the extension (HRESULT 0x80004005)"},
      {"the engine gives another identifier", [this] { hosts.assignedID = std::string(32, 'b'); },
       "WebView2 gave the extension an ID other than its Chrome Web Store ID."},
      {"the engine never answers",
       [this] {
         hosts.holdAnswers = true;
         root->extensionInstalls().browserTimeout = std::chrono::milliseconds(1);
       },
       "WebView2 did not respond"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startBrowser();
    const std::string token = tokenOf(command("extension-prepare", "", storeLink));
    c.arrange();

    Result<std::string> installed = command("extension-install", "", token);

    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error().message(), c.message);
    expectNothingLeft();
    EXPECT_THAT(extensionFolders(), IsEmpty());
    EXPECT_THAT(hosts.extensions, IsEmpty());
    // A fresh browser and engine for the next case.
    hosts.held.clear();
    hosts.extensions.clear();
    hosts.extensionFailures.clear();
    hosts.assignedID.reset();
    hosts.holdAnswers = false;
    root.reset();
  }
}

TEST_F(ExtensionInstall, ALocalPackageGetsTheEnginesIdentifier) {
  startBrowser();
  const std::filesystem::path zip = folder.path() / "notes.zip";
  std::ofstream(zip, std::ios::binary) << notesArchive();
  shellWindow(*root).fileAnswer = zip.string();

  const std::string token = tokenOf(command("extension-choose-file"));
  EXPECT_EQ(published(*root).Installing, "file");
  ASSERT_TRUE(command("extension-install", "", token).ok());

  ASSERT_EQ(root->state.Extensions.size(), 1u);
  const model::Extension& record = root->state.Extensions[0];
  ASSERT_EQ(hosts.extensions.size(), 1u);
  EXPECT_EQ(record.ID, hosts.extensions[0].ID);
  EXPECT_TRUE(extension::isExtensionID(record.ID));
  EXPECT_THAT(record.Folder, StartsWith("file-"));
  EXPECT_EQ(shellWindow(*root).dialogTitles, std::vector<std::string>{"Install Extension"});
}

TEST_F(ExtensionInstall, AnUnpackedFolderIsCopiedAndItsKeyChecked) {
  startBrowser();
  // A folder whose manifest carries the store key: installed under the store's identifier.
  const std::filesystem::path unpacked = folder.path() / "unpacked";
  std::filesystem::create_directories(unpacked);
  Json manifest = parseJson(notesManifest()).value();
  manifest["key"] = encodeBase64(extension::testing::firstKey().publicKey());
  std::ofstream(unpacked / "manifest.json") << dumpJson(manifest);
  shellWindow(*root).fileAnswer = (unpacked / "MANIFEST.JSON").string();
  std::filesystem::rename(unpacked / "manifest.json", unpacked / "MANIFEST.JSON");

  Result<std::string> missing = command("extension-choose-file");
  ASSERT_FALSE(missing.ok());  // a folder's manifest must be named manifest.json exactly
  expectNothingLeft();

  std::filesystem::rename(unpacked / "MANIFEST.JSON", unpacked / "manifest.json");
  ASSERT_TRUE(command("extension-install", "", tokenOf(command("extension-choose-file"))).ok());
  EXPECT_EQ(root->state.Extensions.at(0).ID, storeID);
  EXPECT_TRUE(std::filesystem::exists(unpacked / "manifest.json"));  // copied, not moved

  Result<std::string> twice = command("extension-choose-file");
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(twice.error().message(),
            "This extension is already installed. Remove it before installing a newer version.");
  EXPECT_EQ(published(*root).Installing, "");
  EXPECT_EQ(extensionFolders().size(), 1u);
}

TEST_F(ExtensionInstall, ACancelledFileDialogChangesNothing) {
  startBrowser();
  shellWindow(*root).fileAnswer = "";
  Result<std::string> chosen = command("extension-choose-file");
  ASSERT_TRUE(chosen.ok());
  EXPECT_EQ(chosen.value(), "");
  expectNothingLeft();
}

TEST_F(ExtensionInstall, ASiteAppInstallsNothing) {
  launch(withTabs({savedTab("https://app.test/")}), false);
  root->manifest = app::AppManifest{"app", "App", "https://app.test/", false, {}};
  frontEndReady(0);
  for (const std::string name : {"extension-prepare", "extension-choose-file"}) {
    Result<std::string> refused = command(name, "", storeLink);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "Open Pembrel to install extensions");
  }
  EXPECT_EQ(server.requests(), 0);
}

}  // namespace
}  // namespace pembrel::testing
