// Managing installed extensions: the stored list, the folders and the engine's table in step.

#include "app/extension_manage.h"

#include <gmock/gmock.h>

#include <fstream>

#include "app/extension_fixture.h"
#include "base/base64.h"
#include "browser/extension_errors.h"

namespace pembrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kNotInstalled[] = "This extension is no longer installed.";

class ExtensionManage : public ExtensionController {
 protected:
  // Installs the store's Notes package and answers its record.
  model::Extension installNotes() {
    startBrowser();
    const std::string token = tokenOf(command("extension-prepare", "", storeLink));
    EXPECT_TRUE(command("extension-install", "", token).ok());
    return root->state.Extensions.at(0);
  }

  // An unpacked folder in the extensions folder whose manifest carries `key`.
  void unpack(const std::string& name, const std::string& key) {
    std::filesystem::create_directories(extensionsFolder() / name);
    Json manifest = parseJson(notesManifest()).value();
    manifest["key"] = encodeBase64(key);
    std::ofstream(extensionsFolder() / name / "manifest.json") << dumpJson(manifest);
  }
};

TEST_F(ExtensionManage, RemovingDropsTheRecordTheFolderAndTheEnginesCopy) {
  struct Case {
    std::string name;
    bool engineLostIt;
  };
  for (const Case& c : {Case{"loaded", false}, Case{"never loaded", true}}) {
    SCOPED_TRACE(c.name);
    const model::Extension record = installNotes();
    if (c.engineLostIt) {
      hosts.extensions.clear();
    }

    ASSERT_TRUE(command("extension-remove", record.ID).ok());

    EXPECT_THAT(published(*root).Extensions, IsEmpty());
    EXPECT_THAT(stored<std::vector<model::Extension>>("extensions"), IsEmpty());
    EXPECT_THAT(extensionFolders(), IsEmpty());
    EXPECT_THAT(hosts.extensions, IsEmpty());
    root.reset();
  }
}

TEST_F(ExtensionManage, AFailedEngineRemovalKeepsTheExtension) {
  const model::Extension record = installNotes();
  hosts.extensionFailures.insert_or_assign(
      "RemoveExtension", Error("WebView2 could not remove the extension (HRESULT 0x80004005)"));

  Result<std::string> removed = command("extension-remove", record.ID);

  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error().message(),
            "WebView2 could not remove the extension (HRESULT 0x80004005)");
  EXPECT_THAT(published(*root).Extensions, ElementsAre(record));
  EXPECT_THAT(stored<std::vector<model::Extension>>("extensions"), ElementsAre(record));
  EXPECT_THAT(extensionFolders(), ElementsAre(record.Folder));
}

TEST_F(ExtensionManage, SwitchingFollowsTheEngineAndReloadsWhatItLost) {
  const model::Extension record = installNotes();

  ASSERT_TRUE(command("extension-enable", record.ID, "false").ok());
  EXPECT_FALSE(published(*root).Extensions.at(0).Enabled);
  EXPECT_FALSE(stored<std::vector<model::Extension>>("extensions").at(0).Enabled);
  EXPECT_FALSE(hosts.extensions.at(0).Enabled);

  // The engine lost it: enabling loads it from its folder again.
  hosts.extensions.clear();
  ASSERT_TRUE(command("extension-enable", record.ID, "true").ok());
  EXPECT_THAT(hosts.extensions, ElementsAre(browser::Extension{record.ID, "Notes", true, ""}));
  EXPECT_TRUE(published(*root).Extensions.at(0).Enabled);

  // Disabling what the engine lost loads it and then disables it.
  hosts.extensions.clear();
  ASSERT_TRUE(command("extension-enable", record.ID, "no").ok());
  EXPECT_THAT(hosts.extensions, ElementsAre(browser::Extension{record.ID, "Notes", false, ""}));
  EXPECT_FALSE(published(*root).Extensions.at(0).Enabled);
}

TEST_F(ExtensionManage, PrivateTabsGetEnabledExtensionsThatAreAllowed) {
  const model::Extension record = installNotes();
  const std::string unpacked = (extensionsFolder() / record.Folder).string();

  ASSERT_TRUE(command("extension-private", record.ID, "true").ok());
  EXPECT_TRUE(stored<std::vector<model::Extension>>("extensions").at(0).Private);
  EXPECT_THAT(hosts.privateExtensions.back(),
              ElementsAre(browser::PrivateExtension{record.ID, unpacked}));

  ASSERT_TRUE(command("extension-enable", record.ID, "false").ok());
  EXPECT_THAT(hosts.privateExtensions.back(), IsEmpty());
}

TEST_F(ExtensionManage, OpeningAPageChecksTheRecordFirst) {
  const model::Extension record = installNotes();
  ASSERT_TRUE(command("extension-open", record.ID, "options").ok());
  EXPECT_EQ(published(*root).Tabs.back().URL,
            "chrome-extension://" + record.ID + "/options.html");  // one slash

  struct Case {
    std::string id;
    std::string page;
    std::string message;
  };
  const std::vector<Case> cases = {
      {record.ID, "action", "This extension has no page to open."},
      {std::string(32, 'z'), "options", kNotInstalled},
  };
  for (const Case& c : cases) {
    Result<std::string> opened = command("extension-open", c.id, c.page);
    ASSERT_FALSE(opened.ok()) << c.page;
    EXPECT_EQ(opened.error().message(), c.message);
  }
  ASSERT_TRUE(command("extension-enable", record.ID, "false").ok());
  EXPECT_EQ(command("extension-open", record.ID, "options").error().message(),
            "Enable this extension before opening its controls.");
}

TEST_F(ExtensionManage, AnExtensionThatIsNotInstalledIsRefused) {
  startBrowser();
  for (const std::string name : {"extension-remove", "extension-enable", "extension-private"}) {
    Result<std::string> refused = command(name, std::string(32, 'z'), "true");
    ASSERT_FALSE(refused.ok()) << name;
    EXPECT_EQ(refused.error().message(), kNotInstalled);
  }
}

TEST_F(ExtensionManage, TheFirstTabLoadsTheStoredListIntoTheEngineOnce) {
  const std::string adoptedID(32, 'c');
  model::State state = withTabs({savedTab("https://example.com/"), savedTab("https://b.test/")});
  model::Extension notes;
  notes.ID = storeID;
  notes.Name = "Notes";
  notes.Enabled = false;
  notes.Folder = storeID + "-00000001";
  model::Extension lost;
  lost.ID = std::string(32, 'b');
  lost.Name = "Lost";
  lost.Enabled = true;
  lost.Folder = lost.ID + "-00000002";  // deleted by hand
  state.Extensions = {notes, lost};
  unpack(notes.Folder, extension::testing::firstKey().publicKey());
  std::filesystem::create_directories(extensionsFolder() / (adoptedID + "-00000003"));
  hosts.extensions = {{adoptedID, "Clipper", false, ""}};

  startBrowser(state);
  ASSERT_EQ(threads.size(), 1u);
  runThreads();

  const model::State shown = published(*root);
  ASSERT_EQ(shown.Extensions.size(), 3u);
  EXPECT_EQ(shown.Extensions[0].Error, "");
  EXPECT_THAT(shown.Extensions[1].Error,
              ::testing::StartsWith("Pembrel could not load this extension: "));
  model::Extension adopted;
  adopted.ID = adoptedID;
  adopted.Name = "Clipper";
  adopted.Folder = adoptedID + "-00000003";
  EXPECT_EQ(shown.Extensions[2], adopted);
  // Loaded, then switched off as the record says.
  EXPECT_THAT(hosts.extensions, ElementsAre(browser::Extension{adoptedID, "Clipper", false, ""},
                                            browser::Extension{storeID, "Notes", false, ""}));
  const auto saved = stored<std::vector<model::Extension>>("extensions");
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[1].Error, "");  // load problems are not stored

  ASSERT_TRUE(command("select-tab", root->state.Tabs[1].ID).ok());
  EXPECT_THAT(threads, IsEmpty());
}

TEST_F(ExtensionManage, LeftoversOfAnEarlierRunAreCleared) {
  for (const std::string name : {".staging-1", ".removed-2", "kept-3"}) {
    std::filesystem::create_directories(extensionsFolder() / name / "sub");
  }
  app::cleanExtensionFolders(folder.path() / "Browser");
  EXPECT_THAT(extensionFolders(), ElementsAre("kept-3"));
}

}  // namespace
}  // namespace pembrel::testing
