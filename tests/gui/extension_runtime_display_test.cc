// The Chrome extension runtime of the WebKitGTK host: extensions made by the tests, loaded
// through the host's extension operations and run in real views against pages from 127.0.0.1.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "base/glib_handles.h"
#include "base/json.h"
#include "browser/extension_errors.h"
#include "browser/gtk/webkit_host_module.h"
#include "extension/crx.h"
#include "extension/manifest.h"
#include "extension/openssl_handles.h"
#include "extension/unpack.h"
#include "gui_fixture.h"
#include "local_server.h"

namespace pembrel::browser::gtk {
namespace {

using namespace testing;

// A valid 1x1 PNG image.
const std::string kPixelPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00"
    "\x00\x01\x08\x02\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63"
    "\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae"
    "\x42\x60\x82",
    69);

using Files = std::map<std::string, std::string>;

// Names may hold folders, such as _locales/en/messages.json, so each file's parent folder is made
// first. Binary mode keeps the bytes as given, and the temporary stream closes at the end of its
// statement, so the file is complete before the host reads it.
void writeFiles(const std::filesystem::path& folder, const Files& files) {
  for (const auto& [name, contents] : files) {
    std::filesystem::create_directories((folder / name).parent_path());
    std::ofstream(folder / name, std::ios::binary) << contents;
  }
}

// An MV3 extension with a content script and style, storage, messaging with its service
// worker, an options page and a web-accessible file.
Files messagingExtension() {
  // The scripts leave their results as data attributes on the root element: the document is shared
  // between the script worlds while variables are not, so the tests can read them from the page's
  // side. The name and the greeting come from messages.json; greet called with tests fills $who$
  // through $1 and gives Hello tests.
  return {
      {"manifest.json", R"({
        "manifest_version": 3, "name": "__MSG_name__", "version": "1.0", "default_locale": "en",
        "permissions": ["storage", "tabs"],
        "background": {"service_worker": "worker.js", "type": "module"},
        "options_page": "options.html",
        "content_scripts": [{"matches": ["http://127.0.0.1/*"], "js": ["content.js"],
                             "css": ["content.css"]}],
        "web_accessible_resources": [{"resources": ["shared.txt"], "matches": ["<all_urls>"]}]
      })"},
      {"_locales/en/messages.json",
       R"({"name": {"message": "Messenger"},
           "greet": {"message": "Hello $who$", "placeholders": {"who": {"content": "$1"}}}})"},
      {"content.css", "body { outline: 3px solid rgb(1, 2, 3) !important; }"},
      {"content.js", R"(
        var contentSecret = 'content';
        document.documentElement.dataset.sawPage = typeof pageSecret;
        document.documentElement.dataset.greeting = chrome.i18n.getMessage('greet', 'tests');
        chrome.runtime.sendMessage({ask: 'ping'}).then(reply => {
          document.documentElement.dataset.reply = reply.answer;
        });
        chrome.storage.local.set({visits: 1}).then(() => chrome.storage.local.get('visits'))
            .then(items => { document.documentElement.dataset.stored = items.visits; });
        chrome.runtime.onMessage.addListener((message, sender, respond) => {
          respond({heard: message.say, from: sender.id});
        });
        chrome.runtime.onConnect.addListener(port => {
          port.onMessage.addListener(message => port.postMessage(port.name + ' ' + message + ' back'));
        });
        chrome.storage.session.get('kept').catch(error => {
          document.documentElement.dataset.session = error.message;
        });
      )"},
      {"worker.js", R"(
        chrome.runtime.onMessage.addListener((message, sender, respond) => {
          respond({answer: message.ask + ' from tab ' + (sender.tab ? 'yes' : 'no')});
        });
      )"},
      {"options.html", "<!doctype html><title>options</title><script src=options.js></script>"},
      {"options.js", R"(
        localStorage.setItem('kept', 'yes');
        chrome.storage.local.get('visits').then(items => {
          document.title = 'visits ' + items.visits + ' ' + localStorage.getItem('kept');
        });
      )"},
      {"shared.txt", "shared with pages"},
      {"secret.txt", "kept from pages"},
  };
}

// An MV2 extension with a background page of scripts.
Files backgroundPageExtension() {
  // two.js uses the variable that one.js declares, so an answer proves that both ran in one page
  // and in order: v, the manifest version 2, a colon and the message hi make v2:hi.
  return {
      {"manifest.json", R"({
        "manifest_version": 2, "name": "Old style", "version": "2.0",
        "background": {"scripts": ["one.js", "two.js"]},
        "content_scripts": [{"matches": ["http://*/*"], "js": ["content.js"],
                             "run_at": "document_start"}]
      })"},
      {"one.js", "var prefix = 'v' + chrome.runtime.getManifest().manifest_version;"},
      {"two.js", R"(chrome.runtime.onMessage.addListener((message, sender, respond) => {
        respond(prefix + ':' + message);
      });)"},
      {"content.js", R"(document.documentElement.dataset.injected = 'yes';
        chrome.runtime.sendMessage('hi', reply => {
        document.documentElement.dataset.oldStyle = reply;
      });)"},
  };
}

// A declarativeNetRequest ruleset that blocks one image, with a rule it cannot translate.
Files blockingExtension() {
  // Two of the permissions and the redirect rule are there to be reported as unsupported; the
  // block rule beside them has to work all the same.
  return {
      {"manifest.json", R"({
        "manifest_version": 3, "name": "Blocker", "version": "1",
        "permissions": ["declarativeNetRequest", "webRequestBlocking", "debugger"],
        "declarative_net_request": {"rule_resources": [
          {"id": "main", "enabled": true, "path": "rules.json"}]}
      })"},
      {"rules.json", R"([
        {"id": 1, "priority": 1, "action": {"type": "block"},
         "condition": {"urlFilter": "/blocked.png", "resourceTypes": ["image"]}},
        {"id": 2, "priority": 1, "action": {"type": "redirect", "redirect": {"url": "https://a.example/"}},
         "condition": {"urlFilter": "/other.png"}}
      ])"},
  };
}

// Each test gets its own data folder, server, window and host. The host answers through callbacks
// that arrive while the main loop runs, so add(), loaded() and change() start an operation and
// then run the loop until its answer is there; openTab() does the same with the event log.
// Scripts' answers come back as JSON, which is why the expected texts carry quotes of their own.
class ExtensionRuntimeTest : public ::testing::Test {
 protected:
  // The lower part of the 800 by 600 window: it starts 40 from the top, and 40 + 560 reaches the
  // bottom edge.
  static constexpr Bounds kContent{0, 40, 800, 560};

  void SetUp() override {
    if (!openDisplay()) {
      GTEST_SKIP() << "no X display: run the GUI tests under xvfb-run";
    }
    char folder[] = "/tmp/pembrel-extensions-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dataDir_ = folder;
    server_ = std::make_unique<LocalServer>(std::map<std::string, std::string>{
        {"/page",
         "<!doctype html><title>page</title><body><script>var pageSecret = 'page';"
         "</script>page</body>"},
        {"/strict-styles/page",
         "<!doctype html><title>strict</title><style>:root { --pageOwn: yes; }</style>strict"},
        {"/images",
         "<!doctype html><title>images</title><body>"
         "<img src=/blocked.png onload=\"document.body.dataset.blocked='loaded'\" "
         "onerror=\"document.body.dataset.blocked='refused'\">"
         "<img src=/allowed.png onload=\"document.body.dataset.allowed='loaded'\" "
         "onerror=\"document.body.dataset.allowed='refused'\"></body>"},
        {"/blocked.png", kPixelPng},
        {"/allowed.png", kPixelPng},
    });
    window_ = std::make_unique<ShellWindow>(800, 600);
    startHost();
  }

  // Runs after a skipped set-up too, when no host was made; closeHost() checks for that. The host
  // goes before the window it was built on, and the folder is removed once the host that keeps its
  // profile there is closed.
  void TearDown() override {
    closeHost();
    window_.reset();
    server_.reset();
    removeDataFolder(dataDir_);
  }

  // Tests call this again after closeHost() to stand for a restart of the program: the window and
  // the Browser folder stay the same, so the new host finds the profile the last one left.
  void startHost() {
    module_ = std::make_unique<WebKitHostModule>();
    Result<std::unique_ptr<Host>> host =
        module_->New(window_->window(), dataDir_ / "Browser", log_.callback());
    ASSERT_TRUE(host.ok()) << host.error().message();
    host_ = std::move(host.value());
    host_->SetBounds(kContent);
  }

  // May be called when no host was made. Close() comes first, then the host is destroyed, and last
  // the module that made it.
  void closeHost() {
    if (host_) {
      host_->Close();
    }
    host_.reset();
    module_.reset();
  }

  std::filesystem::path extensionFolder(const std::string& name, const Files& files) {
    const std::filesystem::path folder = dataDir_ / "unpacked" / name;
    writeFiles(folder, files);
    return folder;
  }

  // An operation can fail in two ways: refused at once, when the callback is not waited for, or
  // later through the callback. Both come back as the same Result, and if the loop gives up first
  // the caller gets the error no answer besides the failed expectation.
  Result<Extension> add(const std::filesystem::path& folder) {
    std::optional<Result<Extension>> answer;
    Status asked = host_->AddExtension(folder, [&](Result<Extension> r) { answer = std::move(r); });
    if (!asked) {
      return asked.error();
    }
    EXPECT_TRUE(runUntil([&] { return answer.has_value(); }));
    return answer ? std::move(*answer) : Result<Extension>(Error("no answer"));
  }

  std::vector<Extension> loaded() {
    std::optional<Result<std::vector<Extension>>> answer;
    EXPECT_TRUE(
        host_->Extensions([&](Result<std::vector<Extension>> r) { answer = std::move(r); }).ok());
    EXPECT_TRUE(runUntil([&] { return answer.has_value(); }));
    return answer && answer->ok() ? answer->value() : std::vector<Extension>{};
  }

  // The operation is passed as a function that takes the completion callback, so enabling and
  // removing share one way of waiting. An immediate refusal is returned as it is, without running
  // the loop.
  Status change(const std::function<Status(std::function<void(Status)>)>& operation) {
    std::optional<Status> answer;
    Status asked = operation([&](Status s) { answer = std::move(s); });
    if (!asked) {
      return asked;
    }
    EXPECT_TRUE(runUntil([&] { return answer.has_value(); }));
    return answer ? *answer : Status(Error("no answer"));
  }

  std::string evaluate(const std::string& tab, const std::string& script) {
    return testing::evaluate(*host_, tab, script);
  }
  // Callers compare the returned text with the expected one again, so a failure shows the text
  // that did come back.
  std::string waitForAnswer(const std::string& tab, const std::string& script,
                            const std::string& expected) {
    return testing::waitForAnswer(*host_, tab, script, expected);
  }
  // The body may use await and return; a rejected promise comes back as text that starts with the
  // word failed.
  std::string settle(const std::string& tab, const std::string& body) {
    return testing::settle(*host_, tab, body);
  }
  // The value of a custom property on the tab's root element, as JSON.
  std::string rootProperty(const std::string& tab, const std::string& name) {
    // A property that no style sets reads as empty text, and trim() drops the space that follows
    // the colon in the style, so the answer is either yes or empty.
    return evaluate(tab, "getComputedStyle(document.documentElement).getPropertyValue('--" + name +
                             "').trim()");
  }

  // Waits for the load of this very tab and address, so a script evaluated next finds a loaded
  // document. A failed assertion ends only this helper, not the test that calls it; the failure is
  // still recorded.
  void openTab(const std::string& tab, const std::string& url) {
    ASSERT_TRUE(host_->AddTab(tab, url, false).ok());
    ASSERT_TRUE(log_.waitFor([&](const Event& event) {
      return event.Type == "navigation-completed" && event.TabID == tab && event.URL == url;
    }));
  }

  std::filesystem::path dataDir_;
  std::unique_ptr<WebKitHostModule> module_;
  std::unique_ptr<LocalServer> server_;
  std::unique_ptr<ShellWindow> window_;
  EventLog log_;
  // Last of the members, so if it is still there at the end it is destroyed before the log whose
  // callback it was given and before the window.
  std::unique_ptr<Host> host_;
};

// One extension goes through its whole life here, with two restarts: switched off it must come
// back still off, and removed it must stay gone.
TEST_F(ExtensionRuntimeTest, LoadsListsSwitchesRemovesAndRemembersExtensions) {
  const std::filesystem::path folder = extensionFolder("messenger", messagingExtension());
  Result<Extension> added = add(folder);
  ASSERT_TRUE(added.ok()) << added.error().message();
  // Without a key the identifier comes from the folder's path, as for Chromium's unpacked folders.
  EXPECT_EQ(added.value().ID, extension::idFromKey(folder.string()));
  // The manifest says __MSG_name__; the reported name is the one from the default locale's
  // messages.
  EXPECT_EQ(added.value().Name, "Messenger");
  EXPECT_TRUE(added.value().Enabled);
  EXPECT_EQ(added.value().Error, "");
  const std::string id = added.value().ID;

  ASSERT_TRUE(change([&](auto done) { return host_->EnableExtension(id, false, done); }).ok());
  EXPECT_EQ(loaded(), (std::vector<Extension>{{id, "Messenger", false, ""}}));

  // The engine remembers its extensions in the profile: a new start has them again.
  closeHost();
  startHost();
  EXPECT_EQ(loaded(), (std::vector<Extension>{{id, "Messenger", false, ""}}));

  ASSERT_TRUE(change([&](auto done) { return host_->RemoveExtension(id, done); }).ok());
  EXPECT_TRUE(loaded().empty());
  // The extension is already gone, so removing it again and switching it on must both fail with
  // the error that callers can recognise, not just with some text.
  for (const Status& answer :
       {change([&](auto done) { return host_->RemoveExtension(id, done); }),
        change([&](auto done) { return host_->EnableExtension(id, true, done); })}) {
    ASSERT_FALSE(answer.ok());
    EXPECT_TRUE(answer.error().is(extensionNotLoadedError())) << answer.error().message();
  }
  closeHost();
  startHost();
  EXPECT_TRUE(loaded().empty());
}

// Each row is a folder with one thing wrong, so the exact message shows which check refused it.
// The bad pattern comes with an empty js list: a missing script cannot be what refuses it.
TEST_F(ExtensionRuntimeTest, RefusesFoldersThatHoldNoUsableExtension) {
  const struct {
    const char* name;
    Files files;
    const char* message;
  } cases[] = {
      {"no-manifest", {{"readme.txt", "x"}}, "This extension has no manifest.json."},
      {"old-manifest",
       {{"manifest.json", R"({"manifest_version": 1, "name": "Old", "version": "1"})"}},
       "This extension needs manifest version 2 or 3."},
      {"missing-script",
       {{"manifest.json", R"({"manifest_version": 3, "name": "M", "version": "1",
          "content_scripts": [{"matches": ["<all_urls>"], "js": ["gone.js"]}]})"}},
       "The content script file \"gone.js\" could not be read."},
      {"escaping-script",
       {{"manifest.json", R"({"manifest_version": 3, "name": "M", "version": "1",
          "content_scripts": [{"matches": ["<all_urls>"], "js": ["../../secret.js"]}]})"}},
       "The content script file \"../../secret.js\" could not be read."},
      {"bad-pattern",
       {{"manifest.json", R"({"manifest_version": 3, "name": "M", "version": "1",
          "content_scripts": [{"matches": ["http://x"], "js": []}]})"}},
       "The match pattern \"http://x\" is invalid: it has no path."},
  };
  writeFiles(dataDir_ / "unpacked", {{"secret.js", "outside"}});
  for (const auto& test : cases) {
    Result<Extension> added = add(extensionFolder(test.name, test.files));
    ASSERT_FALSE(added.ok()) << test.name;
    EXPECT_EQ(added.error().message(), test.message) << test.name;
  }
  EXPECT_TRUE(loaded().empty());
}

// The tab's content script often sends its message before the worker's hidden view has loaded:
// the message waits for it.
TEST_F(ExtensionRuntimeTest, ContentScriptRunsIsolatedAndTalksToItsWorker) {
  Result<Extension> added = add(extensionFolder("messenger", messagingExtension()));
  ASSERT_TRUE(added.ok()) << added.error().message();
  openTab("a", server_->url("/page"));
  const std::string root = "document.documentElement.dataset.";
  // The worker says yes only if sender.tab is set, so the reply also shows that the message was
  // known to come from a tab.
  EXPECT_EQ(waitForAnswer("a", root + "reply", "\"ping from tab yes\""), "\"ping from tab yes\"");
  EXPECT_EQ(waitForAnswer("a", root + "stored", "\"1\""), "\"1\"");
  // Read without waiting: the script set the greeting before it sent the message whose reply has
  // been seen above.
  EXPECT_EQ(evaluate("a", root + "greeting"), "\"Hello tests\"");
  // Session storage is for the extension's own pages unless it opens it to content scripts.
  EXPECT_EQ(waitForAnswer("a", root + "session",
                          "\"Access to storage is not allowed from this context.\""),
            "\"Access to storage is not allowed from this context.\"");
  EXPECT_EQ(evaluate("a", "getComputedStyle(document.body).outlineColor"), "\"rgb(1, 2, 3)\"");

  // Neither side sees the other's globals; the page has no `chrome` and no way to the bridge.
  EXPECT_EQ(evaluate("a", root + "sawPage"), "\"undefined\"");
  // The page's side of the same wall: evaluate() runs in the page's world, where the script's
  // variable, chrome and the extension's own message handler must not exist.
  EXPECT_EQ(evaluate("a", "typeof contentSecret"), "\"undefined\"");
  EXPECT_EQ(evaluate("a", "typeof chrome"), "\"undefined\"");
  EXPECT_EQ(evaluate("a", "typeof window.webkit.messageHandlers['pembrelExtension_" +
                              added.value().ID + "']"),
            "\"undefined\"");
  // This handler does exist in the page's world, so the refusal has to come from its answer to a
  // page that belongs to no extension.
  EXPECT_EQ(settle("a",
                   "return await window.webkit.messageHandlers.pembrelExtensionPage"
                   ".postMessage(JSON.stringify({api: 'storage.get', args: [null]}));"),
            "\"failed: This page cannot use extension APIs.\"");
}

// Scripts that run when the document is idle run after its load event, or, when its load never
// ends, once it has been interactive for a while; once per document either way. They stay
// scripts of their own in the extension's world: top-level declarations reach the next file,
// and a strict file stays strict.
TEST_F(ExtensionRuntimeTest, IdleScriptsRunOnceAfterTheLoadOrWhenTheLoadHangs) {
  // end.js notes whether the load event has come, and idle.js joins that with the ready state, the
  // mode from strict.js and the type of chrome.runtime.id. A use strict directive counts only as
  // the first statement of a script, so joining the files or putting code in front would turn mode
  // into sloppy; wrapping each in a function would hide sawLoad and mode from idle.js.
  Result<Extension> added = add(extensionFolder(
      "timing", {{"manifest.json", R"({"manifest_version": 3, "name": "Timing", "version": "1",
          "content_scripts": [
            {"matches": ["http://127.0.0.1/*"], "js": ["end.js"], "run_at": "document_end"},
            {"matches": ["http://127.0.0.1/*"], "js": ["strict.js", "idle.js"]}]})"},
                 {"end.js", R"(var sawLoad = false;
          addEventListener('load', () => { sawLoad = true; });
          document.documentElement.dataset.end = document.readyState;)"},
                 {"strict.js", R"(// Strict, with a declaration for the next file.
          'use strict';
          const mode = (function () { return this === undefined ? 'strict' : 'sloppy'; })();)"},
                 {"idle.js", R"(const root = document.documentElement;
          root.dataset.idle = [document.readyState, sawLoad, mode, typeof chrome.runtime.id].join(' ');
          root.dataset.idleRuns = Number(root.dataset.idleRuns || 0) + 1;)"}}));
  ASSERT_TRUE(added.ok()) << added.error().message();
  // The pattern names no port, so it also fits this second server. The image at /slow never
  // arrives, which keeps the load event of /hanging from coming.
  server_ = std::make_unique<LocalServer>(std::map<std::string, std::string>{
      {"/page", "<!doctype html><title>page</title>page"},
      {"/hanging", "<!doctype html><title>hanging</title><img src=/slow>hanging"}});
  const std::string root = "document.documentElement.dataset.";

  // When the load ends, the scripts have been sent (those of a slow load may have run already,
  // as it was interactive for a while): this evaluation comes after them, and they ran once.
  openTab("a", server_->url("/page"));
  EXPECT_EQ(evaluate("a", root + "end"), "\"interactive\"");
  EXPECT_EQ(evaluate("a", root + "idleRuns"), "\"1\"");
  // Only the end is fixed: complete true or interactive false may stand in front, depending on how
  // long the load took.
  EXPECT_TRUE(evaluate("a", root + "idle").ends_with(" strict string\""))
      << evaluate("a", root + "idle");

  // openTab() would wait for a completed navigation, which this page never reaches, so the tab is
  // only sent there.
  ASSERT_TRUE(host_->Navigate("a", server_->url("/hanging")).ok());
  EXPECT_EQ(waitForAnswer("a", root + "idle", "\"interactive false strict string\""),
            "\"interactive false strict string\"");
  // The new document has a root element of its own, so the count starts at zero again and one run
  // gives 1.
  EXPECT_EQ(evaluate("a", root + "idleRuns"), "\"1\"");
}

// A style entry applies where its patterns match, ports and globs included, and nowhere else;
// a page whose Content-Security-Policy refuses inline styles gets them all the same, as in Chrome.
TEST_F(ExtensionRuntimeTest, StylesApplyOnlyWhereTheirPatternsMatch) {
  const std::string page = server_->url("/page");
  const std::string thisPort = page.substr(0, page.rfind('/')) + "/*";
  // The name serves as the name of the css file and of the custom property it sets, so every entry
  // leaves a mark of its own and one page load judges all rows.
  const struct {
    const char* name;
    std::string entry;  // the entry's keys besides "css"
    bool applies;
  } cases[] = {
      {"anyPort", R"("matches": ["http://127.0.0.1/*"])", true},
      {"thisPort", R"("matches": [")" + thisPort + R"("])", true},
      {"otherPort", R"("matches": ["http://127.0.0.1:1/*"])", false},
      {"glob", R"("matches": ["http://127.0.0.1/*"], "include_globs": ["*/page*"])", true},
      {"otherGlob", R"("matches": ["http://127.0.0.1/*"], "include_globs": ["*/other*"])", false},
      {"excludedPort",
       R"("matches": ["http://127.0.0.1/*"], "exclude_matches": [")" + thisPort + R"("])", false},
      {"excludedGlob", R"("matches": ["http://127.0.0.1/*"], "exclude_globs": ["*page"])", false},
      {"allFrames", R"("matches": ["<all_urls>"], "all_frames": true)", true},
  };
  Files files;
  std::string entries;
  for (const auto& test : cases) {
    const std::string file = std::string(test.name) + ".css";
    files[file] = ":root { --" + std::string(test.name) + ": yes; }";
    // JSON allows no comma after the last entry, so each entry but the first brings its comma in
    // front. The row glob becomes its matches and include_globs followed by the css list with
    // glob.css.
    entries += std::string(entries.empty() ? "" : ", ") + "{" + test.entry + R"(, "css": [")" +
               file + R"("]})";
  }
  files["manifest.json"] = R"({"manifest_version": 3, "name": "Styles", "version": "1",
      "content_scripts": [)" +
                           entries + "]}";
  Result<Extension> added = add(extensionFolder("styles", files));
  ASSERT_TRUE(added.ok()) << added.error().message();
  openTab("a", page);
  openTab("strict", server_->url("/strict-styles/page"));
  // The policy is in force there: the page's own inline style is refused.
  EXPECT_EQ(rootProperty("strict", "pageOwn"), "\"\"");
  for (const std::string tab : {"a", "strict"}) {
    for (const auto& test : cases) {
      EXPECT_EQ(rootProperty(tab, test.name), test.applies ? "\"yes\"" : "\"\"")
          << test.name << " in tab " << tab;
    }
  }
  // Turned off, its styles leave new pages.
  ASSERT_TRUE(change([&](auto done) {
                return host_->EnableExtension(added.value().ID, false, done);
              }).ok());
  openTab("b", page);
  EXPECT_EQ(rootProperty("b", "anyPort"), "\"\"");
}

// scripting.insertCSS, with the styles as text or as the extension's files, styles a page whose
// Content-Security-Policy refuses inline styles, as in Chrome.
TEST_F(ExtensionRuntimeTest, InsertedStylesApplyWhereThePolicyRefusesInlineOnes) {
  // This extension has no content script, so nothing reaches the strict page by itself; the
  // options page does the inserting, which the scripting permission and the host permission allow.
  Result<Extension> added = add(extensionFolder(
      "inserter", {{"manifest.json", R"({"manifest_version": 3, "name": "Inserter", "version": "1",
          "permissions": ["scripting"], "host_permissions": ["http://127.0.0.1/*"],
          "options_page": "options.html"})"},
                   {"options.html", "<!doctype html><title>options</title>"},
                   {"inserted.css", ":root { --fromFile: yes; }"}}));
  ASSERT_TRUE(added.ok()) << added.error().message();
  openTab("strict", server_->url("/strict-styles/page"));
  ASSERT_EQ(rootProperty("strict", "pageOwn"), "\"\"");
  openTab("options", "chrome-extension://" + added.value().ID + "/options.html");
  const struct {
    const char* property;
    const char* injection;  // what the call gives besides its target
  } cases[] = {
      {"fromText", "{css: ':root { --fromText: yes; }'}"},
      {"fromFile", "{files: ['inserted.css']}"},
  };
  for (const auto& test : cases) {
    // The extension finds the tab by its address, since the host's name for it, strict, is not an
    // identifier the extension API uses. Object.assign adds the row's css or files to the target,
    // and the awaited call ends before the property is read from the other tab.
    EXPECT_EQ(
        settle("options",
               "const [tab] = await chrome.tabs.query({url: 'http://127.0.0.1/strict-styles/*'});"
               "await chrome.scripting.insertCSS(Object.assign({target: {tabId: tab.id}}, " +
                   std::string(test.injection) +
                   "));"
                   "return 'inserted';"),
        "\"inserted\"")
        << test.property;
    EXPECT_EQ(rootProperty("strict", test.property), "\"yes\"") << test.property;
  }
}

// After a restart the background pages start once the first page has loaded (or is idle), or at
// once when a message needs one; what was sent to them meanwhile reaches them, in order.
TEST_F(ExtensionRuntimeTest, RestoredBackgroundPagesStartLateAndMissNothing) {
  // The worker's list starts empty with each start of its page, so what it reports after the
  // restart are the events of the tab opened then.
  Result<Extension> watcher = add(extensionFolder(
      "watcher", {{"manifest.json", R"({"manifest_version": 3, "name": "Watcher", "version": "1",
          "background": {"service_worker": "worker.js"},
          "content_scripts": [{"matches": ["http://127.0.0.1/*"], "js": ["content.js"]}]})"},
                  {"worker.js", R"(const seen = [];
          chrome.tabs.onCreated.addListener(() => seen.push('created'));
          chrome.tabs.onUpdated.addListener((id, change) => {
            if (change.status) seen.push(change.status);
          });
          chrome.runtime.onMessage.addListener((m, s, respond) => respond(seen.join(' ')));)"},
                  {"content.js", R"(chrome.runtime.sendMessage('seen?', reply => {
          document.documentElement.dataset.seen = reply;
        });)"}}));
  Result<Extension> early = add(extensionFolder("old", backgroundPageExtension()));
  ASSERT_TRUE(watcher.ok() && early.ok());
  closeHost();
  startHost();
  openTab("a", server_->url("/page"));
  const std::string root = "document.documentElement.dataset.";
  // The content script asks once, when the document is idle, and the complete event may come just
  // after. Waiting for the longer list and then accepting either one covers both orders, but
  // created and loading must be there and in this order.
  const std::string seen = waitForAnswer("a", root + "seen", "\"created loading complete\"");
  EXPECT_TRUE(seen == "\"created loading complete\"" || seen == "\"created loading\"") << seen;
  // Its script at the document's start sent its message long before the load ended.
  EXPECT_EQ(waitForAnswer("a", root + "oldStyle", "\"v2:hi\""), "\"v2:hi\"");
}

// A content script that tells what became of its message: the reply or runtime.lastError.
Files askingExtension(const std::string& name, const std::string& background) {
  // The name becomes part of the attribute, as in answerLonely, so two of these extensions can
  // answer in one page without overwriting each other. Without a background text the manifest has
  // no background key, and listen.js lies unused in the folder.
  Files files = {
      {"manifest.json", R"({"manifest_version": 2, "name": ")" + name + R"(", "version": "1",
        "content_scripts": [{"matches": ["http://127.0.0.1/*"], "js": ["content.js"]}])" +
                            (background.empty() ? "" : R"(, "background": {"page": "bg.html"})") +
                            "}"},
      {"content.js",
       "chrome.runtime.sendMessage('hi', reply => {"
       "  document.documentElement.dataset.answer" +
           name +
           " = chrome.runtime.lastError ? chrome.runtime.lastError.message"
           " : reply; });"},
      {"listen.js", "chrome.runtime.onMessage.addListener((m, s, respond) => respond('heard'));"},
  };
  if (!background.empty()) {
    files["bg.html"] = background;
  }
  return files;
}

TEST_F(ExtensionRuntimeTest, MessagesNoBackgroundCanHearEndWithLastError) {
  // One extension has no background; the other's background page never finishes loading (an
  // image that never arrives), so its message waits until the extension is turned off.
  Result<Extension> lonely = add(extensionFolder("lonely", askingExtension("Lonely", "")));
  Result<Extension> waiting = add(
      extensionFolder("waiting", askingExtension("Waiting",
                                                 "<!doctype html><script src=listen.js></script>"
                                                 "<img src=\"" +
                                                     server_->url("/slow") + "\">")));
  ASSERT_TRUE(lonely.ok() && waiting.ok());
  openTab("a", server_->url("/page"));
  const std::string noReceiver =
      "\"Could not establish connection. Receiving end does not exist.\"";
  const std::string root = "document.documentElement.dataset.";
  // With no background at all there is nothing to wait for, and the reply callback gets lastError.
  EXPECT_EQ(waitForAnswer("a", root + "answerLonely", noReceiver), noReceiver);
  // Still waiting: neither a reply nor an error has been written. String() turns the absent value
  // into text that can be compared.
  EXPECT_EQ(evaluate("a", "String(" + root + "answerWaiting)"), "\"undefined\"");
  // Switching the extension off has to settle the waiting message too; otherwise the callback in
  // the open page would never run.
  ASSERT_TRUE(change([&](auto done) {
                return host_->EnableExtension(waiting.value().ID, false, done);
              }).ok());
  EXPECT_EQ(waitForAnswer("a", root + "answerWaiting", noReceiver), noReceiver);
}

// A content script's port to the background worker: messages both ways, and the worker's
// disconnect; a port with no listener to take it closes with runtime.lastError.
TEST_F(ExtensionRuntimeTest, PortsCarryMessagesBothWaysUntilDisconnected) {
  Result<Extension> connected = add(extensionFolder(
      "ports", {{"manifest.json", R"({"manifest_version": 3, "name": "Ports", "version": "1",
          "background": {"service_worker": "worker.js"},
          "content_scripts": [{"matches": ["http://127.0.0.1/*"], "js": ["content.js"]}]})"},
                {"worker.js", R"(chrome.runtime.onConnect.addListener(port => {
          port.onMessage.addListener(message => {
            port.postMessage(port.name + ' ' + message + ' from ' + (port.sender.tab ? 'tab' : '?'));
            if (message === 'last') port.disconnect();
          });
        });)"},
                {"content.js", R"(const log = [];
        const port = chrome.runtime.connect({name: 'line'});
        port.onMessage.addListener(message => { log.push(message); });
        port.onDisconnect.addListener(() => {
          log.push('closed');
          try { port.postMessage('after'); } catch (error) { log.push(error.message); }
          document.documentElement.dataset.port = log.join(', ');
        });
        port.postMessage('first');
        port.postMessage('last');)"}}));
  // No background and so no listener: connect() still returns a port, and the failure is told
  // through its onDisconnect, where lastError is set.
  Result<Extension> unheard = add(extensionFolder(
      "unheard", {{"manifest.json", R"({"manifest_version": 3, "name": "Unheard", "version": "1",
          "content_scripts": [{"matches": ["http://127.0.0.1/*"], "js": ["content.js"]}]})"},
                  {"content.js", R"(chrome.runtime.connect().onDisconnect.addListener(() => {
          document.documentElement.dataset.unheard = chrome.runtime.lastError.message;
        });)"}}));
  ASSERT_TRUE(connected.ok() && unheard.ok());
  openTab("a", server_->url("/page"));
  // The content script writes its log only when the port closes, so the text is complete when it
  // appears: the answers to first and last, then closed, then the error from posting on the closed
  // port. The worker answers last before it disconnects, and that answer must not be lost.
  const std::string expected =
      "\"line first from tab, line last from tab, closed, "
      "Attempting to use a disconnected port object\"";
  EXPECT_EQ(waitForAnswer("a", "document.documentElement.dataset.port", expected), expected);
  const std::string noReceiver =
      "\"Could not establish connection. Receiving end does not exist.\"";
  EXPECT_EQ(waitForAnswer("a", "document.documentElement.dataset.unheard", noReceiver), noReceiver);
}

TEST_F(ExtensionRuntimeTest, OptionsPageUsesStorageAndLocalStorageOnTheScheme) {
  Result<Extension> added = add(extensionFolder("messenger", messagingExtension()));
  ASSERT_TRUE(added.ok()) << added.error().message();
  openTab("a", server_->url("/page"));
  // The options page reads visits as soon as it opens, so the content script must have stored it
  // first.
  ASSERT_EQ(waitForAnswer("a", "document.documentElement.dataset.stored", "\"1\""), "\"1\"");
  const std::string options = "chrome-extension://" + added.value().ID + "/options.html";
  openTab("options", options);
  // visits 1 comes from the storage the content script wrote in another tab, and yes from
  // localStorage, which works only if the page has a real origin on the extension scheme.
  EXPECT_EQ(waitForAnswer("options", "document.title", "\"visits 1 yes\""), "\"visits 1 yes\"");
  // Session storage: its own area, with its own change events.
  EXPECT_EQ(settle("options",
                   "const area = new Promise(resolve => chrome.storage.onChanged.addListener("
                   "  (changes, name) => resolve(name + ' ' + changes.kept.newValue)));"
                   "await chrome.storage.session.set({kept: 'for now'});"
                   "const {kept} = await chrome.storage.session.get('kept');"
                   "const local = await chrome.storage.local.get('kept');"
                   "return kept + ', ' + await area + ', ' + JSON.stringify(local);"),
            "\"for now, session for now, {}\"");
  // The page's tab hears from the extension page through tabs.sendMessage.
  EXPECT_EQ(settle("options",
                   "const [tab] = await chrome.tabs.query({url: 'http://127.0.0.1/page'});"
                   "const reply = await chrome.tabs.sendMessage(tab.id, {say: 'hello'});"
                   "return reply.heard + ' ' + (reply.from === chrome.runtime.id);"),
            "\"hello true\"");
  // And through a port of tabs.connect; a tab without its content scripts takes none.
  EXPECT_EQ(settle("options",
                   "const [tab] = await chrome.tabs.query({url: 'http://127.0.0.1/page'});"
                   "const port = chrome.tabs.connect(tab.id, {name: 'line'});"
                   "const reply = new Promise(resolve => port.onMessage.addListener(resolve));"
                   "port.postMessage('hello');"
                   "const self = await chrome.tabs.getCurrent();"
                   "const lone = chrome.tabs.connect(self.id);"
                   "const closed = await new Promise(resolve => lone.onDisconnect.addListener("
                   "  () => resolve(chrome.runtime.lastError.message)));"
                   "return await reply + ', ' + closed;"),
            "\"line hello back, Could not establish connection. Receiving end does not "
            "exist.\"");
}

// Tab events go only to the pages that listen to them: a listener an extension page adds at any
// time hears the next change.
TEST_F(ExtensionRuntimeTest, TabEventsReachListenersAddedLater) {
  Result<Extension> added = add(extensionFolder("messenger", messagingExtension()));
  ASSERT_TRUE(added.ok()) << added.error().message();
  openTab("a", server_->url("/page"));
  openTab("options", "chrome-extension://" + added.value().ID + "/options.html");
  // The listener is added before the update is sent, since a completion that came first would be
  // missed, and it takes events of the one tab only. The added ?again makes the address a new one,
  // and the pattern without a port finds the page on the server's port.
  EXPECT_EQ(settle("options",
                   "const [tab] = await chrome.tabs.query({url: 'http://127.0.0.1/page'});"
                   "const heard = new Promise(resolve => chrome.tabs.onUpdated.addListener("
                   "  (id, change) => { if (id === tab.id && change.status === 'complete')"
                   "    resolve(change.status); }));"
                   "await chrome.tabs.update(tab.id, {url: '" +
                       server_->url("/page") +
                       "?again'});"
                       "return await heard;"),
            "\"complete\"");
}

TEST_F(ExtensionRuntimeTest, BackgroundPageOfScriptsAnswersContentScripts) {
  Result<Extension> added = add(extensionFolder("old", backgroundPageExtension()));
  ASSERT_TRUE(added.ok()) << added.error().message();
  openTab("a", server_->url("/page"));
  EXPECT_EQ(waitForAnswer("a", "document.documentElement.dataset.oldStyle", "\"v2:hi\""),
            "\"v2:hi\"");
  // Disabled, the extension's scripts no longer run in new pages.
  ASSERT_TRUE(change([&](auto done) {
                return host_->EnableExtension(added.value().ID, false, done);
              }).ok());
  openTab("b", server_->url("/page"));
  // The script would have set this at the document's start, before openTab() returned, so its
  // absence now is final.
  EXPECT_EQ(evaluate("b", "String(document.documentElement.dataset.injected)"), "\"undefined\"");
  // Switching off does not undo what the script did in a page already open.
  EXPECT_EQ(evaluate("a", "document.documentElement.dataset.injected"), "\"yes\"");
}

TEST_F(ExtensionRuntimeTest, StaticRulesBlockRequestsAndUntranslatableOnesAreReported) {
  Result<Extension> added = add(extensionFolder("blocker", blockingExtension()));
  // Unsupported parts do not keep the extension from loading; they are listed in its Error.
  ASSERT_TRUE(added.ok()) << added.error().message();
  // Reported, not faked: what the runtime lacks and the rule it could not translate.
  EXPECT_EQ(added.value().Error,
            "Not supported here: webRequestBlocking, chrome.debugger\n"
            "Rules skipped in ruleset \"main\": 2 (redirect)");
  openTab("a", server_->url("/images"));
  // The ruleset compiles in the background; each reload shows whether it applies yet.
  std::string blocked;
  // Each round reloads the page and runs the loop itself while it waits. The log is cleared
  // because the event of an earlier load would end the wait at once, and the rounds stop early
  // only when the image is refused.
  runUntil(
      [&] {
        (void)host_->Reload("a");
        log_.clear();
        log_.waitFor([](const Event& event) { return event.Type == "navigation-completed"; });
        blocked = waitForAnswer("a", "document.body.dataset.blocked || 'waiting'", "\"refused\"");
        return blocked == "\"refused\"";
      },
      30s);
  EXPECT_EQ(blocked, "\"refused\"");
  EXPECT_EQ(waitForAnswer("a", "document.body.dataset.allowed", "\"loaded\""), "\"loaded\"");
}

TEST_F(ExtensionRuntimeTest, PagesAndOtherExtensionsReachOnlyWebAccessibleFiles) {
  Result<Extension> owner = add(extensionFolder("messenger", messagingExtension()));
  ASSERT_TRUE(owner.ok()) << owner.error().message();
  // The second extension is the same but for its content script, which is empty so that it neither
  // writes to the page nor stores visits. Its storage must therefore be empty at the end.
  Files otherFiles = messagingExtension();
  otherFiles["content.js"] = "";
  Result<Extension> other = add(extensionFolder("other", otherFiles));
  ASSERT_TRUE(other.ok()) << other.error().message();
  // The manifests are alike and have no key; the folders' paths make the identifiers differ.
  ASSERT_NE(owner.value().ID, other.value().ID);
  openTab("a", server_->url("/page"));
  // The owner's item is stored by now, so the empty storage found at the end is a matter of
  // separation and not of timing.
  ASSERT_EQ(waitForAnswer("a", "document.documentElement.dataset.stored", "\"1\""), "\"1\"");
  const std::string base = "chrome-extension://" + owner.value().ID + "/";
  const std::string fetchText =
      "try { return await (await fetch('%s')).text(); } catch (e) { return 'refused'; }";
  // Puts the file's address in place of %s; a refused request and any other failed fetch both read
  // as refused.
  const auto fetching = [&](const std::string& file) {
    std::string body = fetchText;
    return body.replace(body.find("%s"), 2, base + file);
  };
  EXPECT_EQ(settle("a", fetching("shared.txt")), "\"shared with pages\"");
  EXPECT_EQ(settle("a", fetching("secret.txt")), "\"refused\"");
  // The URL parser resolves the dots before the request is made, so what is asked for is
  // unpacked/other/manifest.json within the owner's own address, which is not a listed file.
  EXPECT_EQ(settle("a", fetching("../../unpacked/other/manifest.json")), "\"refused\"");

  // Another extension's page: not the owner's files, and its own storage only.
  openTab("other", "chrome-extension://" + other.value().ID + "/options.html");
  EXPECT_EQ(settle("other", fetching("secret.txt")), "\"refused\"");
  EXPECT_EQ(settle("other", "return JSON.stringify(await chrome.storage.local.get(null));"),
            "\"{}\"");
}

TEST_F(ExtensionRuntimeTest, PrivateTabsRunOnlyTheExtensionsAllowedThere) {
  Result<Extension> allowed = add(extensionFolder("old", backgroundPageExtension()));
  Result<Extension> kept = add(extensionFolder("messenger", messagingExtension()));
  ASSERT_TRUE(allowed.ok() && kept.ok());
  // Only the old extension is named, by its identifier and its folder; the messenger stays loaded
  // but must stay out of private tabs.
  module_->SetPrivateExtensions(
      {PrivateExtension{allowed.value().ID, (dataDir_ / "unpacked" / "old").string()}});
  const std::string url = server_->url("/page");
  // The third argument makes the tab private; openTab() opens ordinary tabs, so its two steps are
  // repeated here.
  ASSERT_TRUE(host_->AddTab("private", url, true).ok());
  ASSERT_TRUE(log_.waitFor([&](const Event& event) {
    return event.Type == "navigation-completed" && event.TabID == "private" && event.URL == url;
  }));
  EXPECT_EQ(waitForAnswer("private", "document.documentElement.dataset.oldStyle", "\"v2:hi\""),
            "\"v2:hi\"");
  EXPECT_EQ(evaluate("private", "String(document.documentElement.dataset.greeting)"),
            "\"undefined\"");
}

// The DER public key of a PEM private key, as the package's signer.
std::string publicKeyOf(const std::string& pem) {
  // The BIO reads straight from pem without a copy, so the text has to outlive it.
  const std::unique_ptr<BIO, extension::OpenSslDeleter<BIO_free_all>> input(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  const extension::PublicKey key(PEM_read_bio_PrivateKey(input.get(), nullptr, nullptr, nullptr));
  // A null pointer makes i2d_PUBKEY allocate the buffer, which OPENSSL_free returns after the
  // bytes are copied. If the PEM text gives no key, the length stays 0 and the result is empty.
  unsigned char* der = nullptr;
  const int length = key ? i2d_PUBKEY(key.get(), &der) : 0;
  std::string bytes = length > 0 ? std::string(reinterpret_cast<char*>(der), length) : "";
  OPENSSL_free(der);
  return bytes;
}

// Binary mode keeps the package's bytes intact. A file that cannot be opened gives empty text.
std::string fileText(const std::filesystem::path& path) {
  std::ostringstream contents;
  contents << std::ifstream(path, std::ios::binary).rdbuf();
  return contents.str();
}

// A package signed by Chromium itself goes through the install flow's steps (verify, unpack,
// prepare with the package's key) and runs.
TEST_F(ExtensionRuntimeTest, PackageThatChromiumPacksInstallsAndRuns) {
  GCharPtr chromium(g_find_program_in_path("chromium"));
  if (!chromium) {
    GTEST_SKIP() << "Debian's chromium is not installed (scripts/setup installs it)";
  }
  const std::filesystem::path source = extensionFolder(
      "packed",
      {{"manifest.json", R"({"manifest_version": 3, "name": "Packed by Chromium", "version": "1",
          "content_scripts": [{"matches": ["http://127.0.0.1/*"], "js": ["mark.js"]}]})"},
       {"mark.js", "document.documentElement.dataset.packed = chrome.runtime.id;"}});
  const std::string packArgument = "--pack-extension=" + source.string();
  // A profile inside the test's folder keeps Chromium away from the user's own one and is removed
  // with the rest.
  const std::string profileArgument = "--user-data-dir=" + (dataDir_ / "chromium").string();
  const gchar* argv[] = {chromium.get(),          "--headless",
                         "--no-sandbox",          packArgument.c_str(),
                         profileArgument.c_str(), nullptr};
  gint status = 0;
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr,
                           nullptr, nullptr, nullptr, &status, nullptr));
  // += extends the folder's own name, giving packed.crx and packed.pem beside the folder; /= would
  // look inside it.
  std::filesystem::path crx = source;
  crx += ".crx";
  std::filesystem::path pem = source;
  pem += ".pem";
  ASSERT_TRUE(std::filesystem::exists(crx)) << "chromium did not pack the extension";

  const std::string package = fileText(crx);
  // The expected identifier is worked out from the private key file, so VerifyCRX is checked
  // against a value the package itself did not supply.
  const std::string id = extension::idFromKey(publicKeyOf(fileText(pem)));
  ASSERT_EQ(id.size(), 32u);
  Result<extension::VerifiedPackage> verified = extension::VerifyCRX(package, id);
  ASSERT_TRUE(verified.ok()) << verified.error().message();
  const std::filesystem::path installed = dataDir_ / "installed" / id;
  std::filesystem::create_directories(installed.parent_path());
  ASSERT_TRUE(extension::Unpack(verified.value().archive, installed).ok());
  // The package's key is handed over so that the identifier stays the package's; without one it
  // would come from the folder's path.
  Result<extension::Manifest> manifest =
      extension::Prepare(installed, verified.value().publicKey, "en-US");
  ASSERT_TRUE(manifest.ok()) << manifest.error().message();
  EXPECT_EQ(manifest.value().ID, id);

  Result<Extension> added = add(installed);
  ASSERT_TRUE(added.ok()) << added.error().message();
  // The host is given only the folder, so the identifier has to come from what Prepare left in it.
  EXPECT_EQ(added.value().ID, id);
  EXPECT_EQ(added.value().Name, "Packed by Chromium");
  openTab("a", server_->url("/page"));
  EXPECT_EQ(waitForAnswer("a", "document.documentElement.dataset.packed", "\"" + id + "\""),
            "\"" + id + "\"");
}

}  // namespace
}  // namespace pembrel::browser::gtk
