// The platform-free rules of the extension runtime: address patterns, request rules, storage
// and the files an extension may serve.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "base/strings.h"
#include "browser/gtk/extensions/content_scripts.h"
#include "browser/gtk/extensions/dnr_rules.h"
#include "browser/gtk/extensions/extension_files.h"
#include "browser/gtk/extensions/extension_storage.h"
#include "browser/gtk/extensions/match_pattern.h"

namespace pembrel::browser::gtk::extensions {
namespace {

TEST(MatchPatternTest, MatchesAddressesAsChromeDoes) {
  const struct {
    const char* pattern;
    const char* address;
    bool matches;
  } cases[] = {
      {"<all_urls>", "https://example.com/a", true},
      {"<all_urls>", "chrome-extension://abc/x", false},
      {"*://*/*", "http://example.com/", true},
      {"*://*/*", "file:///etc/passwd", false},
      {"https://*.example.com/*", "https://example.com/x", true},
      {"https://*.example.com/*", "https://a.b.example.com/x?q=1", true},
      {"https://*.example.com/*", "https://badexample.com/x", false},
      {"https://*.example.com/*", "https://example.com.evil.org/x", false},
      {"http://127.0.0.1/*", "http://127.0.0.1:8080/page", true},  // no port: any port
      {"http://127.0.0.1:8080/*", "http://127.0.0.1:8080/page", true},
      {"http://127.0.0.1:8080/*", "http://127.0.0.1:9090/page", false},
      {"https://example.com/a/*", "https://example.com/b/a/", false},
      {"https://example.com/*.html", "https://example.com/x.html#top", true},
      {"file:///home/*", "file:///home/user/a.txt", true},
  };
  for (const auto& test : cases) {
    Result<MatchPattern> pattern = MatchPattern::parse(test.pattern);
    ASSERT_TRUE(pattern.ok()) << test.pattern;
    EXPECT_EQ(matchesRegex(pattern.value().regex(), test.address), test.matches)
        << test.pattern << " " << test.address;
  }
}

TEST(MatchPatternTest, RefusesBrokenPatternsAndLeavesPortsToItsOwnCheck) {
  // Each entry breaks one thing: no scheme, a scheme that is not supported, no path, no host, a
  // port that is not a number, a space in the host, and a host in a file address.
  for (const char* broken : {"example.com/*", "chrome://settings/*", "http://x", "http:///a",
                             "http://a:port/*", "http://exa mple.com/*", "file://host/x"}) {
    EXPECT_FALSE(MatchPattern::parse(broken).ok()) << broken;
  }
  EXPECT_EQ(MatchPattern::parse("<all_urls>").value().webkitPattern(), "*://*/*");
  // The WebKit form drops port 8080 and so would also take a page on port 9090. That is why
  // exactInWebKit() is false here: the regular expression, which keeps the port, has to decide.
  const MatchPattern withPort = MatchPattern::parse("http://127.0.0.1:8080/*").value();
  EXPECT_EQ(withPort.webkitPattern(), "http://127.0.0.1/*");
  EXPECT_FALSE(withPort.exactInWebKit());

  ContentScript script;
  script.matches = {withPort};
  EXPECT_FALSE(webkitListsAreExact(script));
  script.matches = {MatchPattern::parse("http://127.0.0.1/*").value()};
  EXPECT_TRUE(webkitListsAreExact(script));
  // Globs make the lists inexact even though the match pattern beside them is exact on its own.
  script.includeGlobs = {globRegex("*page*")};
  EXPECT_FALSE(webkitListsAreExact(script));
  EXPECT_TRUE(matchesRegex(globRegex("http://?.com/*"), "http://a.com/x"));
  EXPECT_FALSE(matchesRegex(globRegex("http://?.com/*"), "http://ab.com/x"));
}

TEST(RequestRulesTest, UrlFiltersBecomeWebKitExpressions) {
  const struct {
    const char* filter;
    const char* address;
    bool matches;
  } cases[] = {
      {"||ads.example^", "https://ads.example/x.js", true},
      {"||ads.example^", "https://cdn.ads.example/x.js", true},
      {"||ads.example^", "https://ads.example", true},
      {"||ads.example^", "https://ads.example.org/x", false},
      {"||ads.example^", "https://notads.example/x", false},
      {"|https://a.com/|", "https://a.com/", true},
      {"|https://a.com/|", "https://a.com/x", false},
      {"/banner*.png", "https://b.com/img/banner-1.png?x", true},
      {"a.b", "https://x.com/aXb", false},
  };
  for (const auto& test : cases) {
    const std::string regex = urlFilterRegex(test.filter);
    // Checked besides the match, because std::regex accepts more syntax than WebKit's content
    // rules do: a translation could match here and still be refused there.
    EXPECT_TRUE(isWebKitRegex(regex)) << regex;
    EXPECT_EQ(std::regex_search(std::string(test.address), std::regex(regex)), test.matches)
        << test.filter << " " << test.address << " " << regex;
  }
  for (const char* refused : {"a|b", "a{2}", "(?:a)", "\\d+", "[abc"}) {
    EXPECT_FALSE(isWebKitRegex(refused)) << refused;
  }
}

// In WebKit's rules ignore-previous-rules cancels what stands before it, so priorities must come
// out ascending: the allow of priority 2 is first in the input and must be last in the output.
TEST(RequestRulesTest, RulesAreOrderedSoThatChromesWinnerMatchesLast) {
  const Json rules = Json::parse(R"([
    {"id": 1, "priority": 2, "action": {"type": "allow"}, "condition": {"urlFilter": "keep"}},
    {"id": 2, "priority": 1, "action": {"type": "block"}, "condition": {"urlFilter": "ads",
     "resourceTypes": ["script", "main_frame"], "initiatorDomains": ["news.example"]}},
    {"id": 3, "action": {"type": "redirect"}, "condition": {}},
    {"id": 4, "action": {"type": "block"}, "condition": {"regexFilter": "a|b"}},
    {"id": 5, "action": {"type": "block"}, "condition": {"urlFilter": "x",
     "requestMethods": ["post"]}},
    {"id": 6, "priority": 1, "action": {"type": "upgradeScheme"}, "condition": {"urlFilter": "|http://"}}
  ])");
  const TranslatedRules translated = translateRules(rules);
  EXPECT_EQ(translated.skipped, (std::vector<std::string>{"3 (redirect)", "4 (regular expression)",
                                                          "5 (requestMethods)"}));
  std::vector<std::string> actions;
  for (const Json& rule : translated.rules) {
    actions.push_back(rule["action"]["type"].get<std::string>());
  }
  // Priority 1: upgrade, then the block (split into its script and its top-frame document
  // parts); priority 2: the allow, last so that it undoes both.
  EXPECT_EQ(actions, (std::vector<std::string>{"make-https", "make-https", "block", "block",
                                               "ignore-previous-rules", "ignore-previous-rules"}));
  const Json& script = translated.rules[2]["trigger"];
  EXPECT_EQ(script["resource-type"], Json::array({"script"}));
  EXPECT_EQ(script["if-domain"], Json::array({"*news.example"}));
  // WebKit's document type covers frames as well, so main_frame needs the top-frame context
  // besides it.
  const Json& document = translated.rules[3]["trigger"];
  EXPECT_EQ(document["resource-type"], Json::array({"document"}));
  EXPECT_EQ(document["load-context"], Json::array({"top-frame"}));
}

TEST(RequestRulesTest, MembersOfTheWrongTypeAreSkippedNotThrown) {
  // Each of these once ended the whole program with an uncaught type error.
  const Json rules = Json::parse(R"([
    {"id": 1, "action": {"type": 1}},
    {"id": 2, "action": {"type": "block"}, "condition": {"domainType": 5}},
    {"id": 3, "action": {"type": "block"}, "condition": {"isUrlFilterCaseSensitive": "x"}}
  ])");
  // Only the action type is indispensable: rule 1 is skipped for it, while rules 2 and 3 are kept
  // and lose just the member that has the wrong type.
  const TranslatedRules translated = translateRules(rules);
  EXPECT_EQ(translated.skipped, (std::vector<std::string>{"1 (no action type)"}));
  ASSERT_FALSE(translated.rules.empty());
  for (const Json& rule : translated.rules) {
    EXPECT_EQ(rule["trigger"]["url-filter-is-case-sensitive"], false);
    EXPECT_FALSE(rule["trigger"].contains("load-type"));
  }
}

// A small tree: ext stands for the extension's folder, outside.txt lies beside it, and two links
// inside ext lead out of it, one to that file and one to the parent folder.
class ExtensionFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/pembrel-extension-files-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    root_ = folder;
    std::filesystem::create_directories(root_ / "ext" / "js");
    std::ofstream(root_ / "ext" / "js" / "a.js") << "inside";
    std::ofstream(root_ / "outside.txt") << "outside";
    std::filesystem::create_symlink(root_ / "outside.txt", root_ / "ext" / "link.txt");
    std::filesystem::create_directory_symlink(root_, root_ / "ext" / "up");
  }
  // remove_all deletes links without following them, so the link to the parent folder cannot send
  // it round in circles.
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::filesystem::path root_;
};

TEST_F(ExtensionFilesTest, ServesOnlyFilesInsideTheFolder) {
  EXPECT_EQ(readExtensionFile(root_ / "ext", "/js/a.js").value(), "inside");
  EXPECT_EQ(readExtensionFile(root_ / "ext", "js/./a.js").value(), "inside");
  // Some names leave the folder by dots (js/../../outside.txt goes down one level and up two),
  // others through a link whose own name lies inside. A folder, an empty name, backslashes and a
  // name that does not exist are refused as well.
  for (const char* refused : {"../outside.txt", "js/../../outside.txt", "link.txt",
                              "up/outside.txt", "js", "", "js\\..\\..\\outside.txt", "nul"}) {
    Result<std::string> read = readExtensionFile(root_ / "ext", refused);
    ASSERT_FALSE(read.ok()) << refused;
    EXPECT_EQ(read.error().message(),
              "The file " + quote(refused) + " is not part of the extension.");
  }
}

TEST_F(ExtensionFilesTest, StorageKeepsEachExtensionsItemsApartAndOnDisk) {
  const std::string first(32, 'a');
  const std::string second(32, 'b');
  {
    // The block ends the first storage object before another opens the same folder, so the reads
    // further down can only be answered from disk.
    ExtensionStorage storage(root_ / "storage");
    Json changes = storage.set(first, Json{{"count", 1}, {"name", "x"}}, false).value();
    EXPECT_EQ(changes, (Json{{"count", Json{{"newValue", 1}}}, {"name", Json{{"newValue", "x"}}}}));
    EXPECT_EQ(storage.set(first, Json{{"count", 1}}, false).value(), Json::object());
    EXPECT_EQ(storage.get(second, nullptr).value(), Json::object());
    EXPECT_FALSE(storage.get("../../etc", nullptr).ok());
    // The text alone is as long as the quota, and its key comes on top. The refused call leaves
    // the items stored before as they were, which the reads after reopening show.
    EXPECT_FALSE(
        storage.set(first, Json{{"big", std::string(kLocalStorageQuota, 'x')}}, false).ok());
  }
  ExtensionStorage reopened(root_ / "storage");
  // With an object as the keys, its values are defaults: the stored 1 wins over 0, and missing
  // comes back as 7.
  EXPECT_EQ(reopened.get(first, Json{{"count", 0}, {"missing", 7}}).value(),
            (Json{{"count", 1}, {"missing", 7}}));
  EXPECT_EQ(reopened.get(first, "name").value(), (Json{{"name", "x"}}));
  EXPECT_EQ(reopened.remove(first, Json::array({"count"})).value(),
            (Json{{"count", Json{{"oldValue", 1}}}}));
  EXPECT_FALSE(reopened.get(first, 5).ok());
}

}  // namespace
}  // namespace pembrel::browser::gtk::extensions
