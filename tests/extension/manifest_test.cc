/*
 * Runs Prepare over small extension folders written to disk and checks the summary it returns, the
 * manifest it rewrites and the errors it gives. The fixture writes the manifest and locale files
 * into its temporary folder, then calls Prepare either without a key, as for a local extension, or
 * with one, as for a store install, which puts the key into manifest.json. The files must be
 * written before the call, since Prepare reads them from the folder. Further tests call
 * localeMessages, localize and stringList directly for edge cases that would be hard to tell apart
 * in a whole summary.
 */
#include "extension/manifest.h"

#include <gtest/gtest.h>

#include <fstream>

#include "extension/crx.h"
#include "extension/errors.h"
#include "packages.h"
#include "temp_folder.h"

namespace pembrel::extension {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Folders come first because an ofstream does not create them. The stream is a temporary, so the
// file is closed and complete when the statement ends, and binary mode keeps byte order marks and
// line ends as given.
void writeFile(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Binary mode lets tests compare a manifest byte for byte. A file that cannot be opened reads as
// an empty string.
std::string contentsOf(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

class PrepareTest : public ::testing::Test {
 protected:
  // Opening the file truncates it, so a test can call this in a loop and each round sees just its
  // own manifest.
  void manifest(std::string_view text) { writeFile(temp_ / "manifest.json", text); }
  void messages(const std::string& locale, std::string_view text) {
    writeFile(temp_ / "_locales" / locale / "messages.json", text);
  }
  // Passing no key makes this a local read: the identifier can then come just from a key already
  // in the manifest.
  Result<Manifest> prepare(std::string_view locale = "en-US") {
    return Prepare(temp_.path(), std::nullopt, locale);
  }

  TempFolder temp_;
};

TEST_F(PrepareTest, SummarisesAManifestAsAuthorsWriteIt) {
  // Each member makes one rule decide. The version name beats the version and options_ui beats
  // options_page, both trimmed. The empty popup of action is passed over, and browser_action wins
  // over page_action. Website patterns among the permissions move to the website list, where the
  // repeated b.example pattern appears once; the 7, the blank text and the content script 3 are
  // dropped.
  manifest(
      "\xEF\xBB\xBF{\n"
      "  // The name comes from the locale files.\n"
      "  \"name\": \"  __MSG_appName__ \",\n"
      "  \"description\": \"__MSG_appDesc__ for __MSG_Platform__\",\n"
      "  \"version\": \"1.2.3\",\n"
      "  \"version_name\": \" 1.2 beta \",\n"
      "  \"default_locale\": \"en\",\n"
      "  \"options_page\": \"options.html\",\n"
      "  \"options_ui\": {\"page\": \" settings.html \"},\n"
      "  \"browser_action\": {\"default_popup\": \"old.html\"},\n"
      "  \"action\": {\"default_popup\": \"\"},\n"
      "  \"page_action\": {\"default_popup\": \"page.html\"},\n"
      "  \"permissions\": [\"tabs\", \"storage\", \"https://*.example.com/*\", \"<all_urls>\",\n"
      "                  \"tabs\", 7, \"  \"],\n"
      "  \"host_permissions\": [\"*://b.example/*\"],\n"
      "  \"content_scripts\": [{\"matches\": [\"*://b.example/*\", \"*://a.example/*\"]}, 3],\n"
      "}\n");
  // For pt-BR the three files are layered per message: the name comes from pt_BR, the description
  // from pt, and the platform, which neither has, from the default en. The differing case of
  // appName, APPNAME and appname shows that names match without regard to case.
  messages("en", R"({"appName": {"message": "Default name"}, "appDesc": {"message": "Blocks ads"},
                     "platform": {"message": "everyone"}})");
  messages("pt",
           R"({"APPNAME": {"message": "Nome"}, "appDesc": {"message": "Bloqueia anúncios"}})");
  messages("pt_BR", R"({"appname": {"message": "Nome brasileiro"}})");

  Result<Manifest> result = prepare("pt-BR");
  ASSERT_TRUE(result.ok()) << result.error().message();
  const Manifest& summary = result.value();
  EXPECT_EQ(summary.Name, "Nome brasileiro");
  EXPECT_EQ(summary.Description, "Bloqueia anúncios for everyone");
  EXPECT_EQ(summary.Version, "1.2 beta");
  EXPECT_EQ(summary.OptionsPage, "settings.html");
  EXPECT_EQ(summary.ActionPage, "old.html");
  EXPECT_EQ(summary.Permissions, (std::vector<std::string>{"storage", "tabs"}));
  EXPECT_EQ(summary.WebsiteAccess,
            (std::vector<std::string>{"*://a.example/*", "*://b.example/*", "<all_urls>",
                                      "https://*.example.com/*"}));
  EXPECT_EQ(summary.ID, "");
  // Permissions come before websites, each list in the order given, and the <all_urls> pattern is
  // put into words. No line break follows the last entry.
  EXPECT_EQ(Summary(summary.Permissions, summary.WebsiteAccess),
            "\u2022 storage\n\u2022 tabs\n"
            "\u2022 Read and change data on *://a.example/*\n"
            "\u2022 Read and change data on *://b.example/*\n"
            "\u2022 Read and change data on all websites\n"
            "\u2022 Read and change data on https://*.example.com/*");

  // Without locale files of the interface language, the default locale's messages count.
  EXPECT_EQ(prepare("fr-FR").value().Name, "Default name");
}

TEST_F(PrepareTest, PlainValuesAndMissingParts) {
  manifest(R"({"name": "Plain", "version": "2.0", "options_page": "o.html", "action": {}})");
  Result<Manifest> result = prepare();
  ASSERT_TRUE(result.ok());
  // Comparing whole objects also checks that everything not set here, such as the description, the
  // popup page and both lists, keeps its default value.
  Manifest expected;
  expected.Name = "Plain";
  expected.Version = "2.0";
  expected.OptionsPage = "o.html";
  EXPECT_EQ(result.value(), expected);
  EXPECT_EQ(Summary({}, {}), "No website access or additional permissions requested.");
}

TEST_F(PrepareTest, Failures) {
  Result<Manifest> missing = prepare();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), noManifestError());

  // The error must carry the cause twice: as text after the general sentence, and as an error that
  // is() still recognises.
  manifest("{\"name\": \"x\"} /* never closed");
  Result<Manifest> comment = prepare();
  ASSERT_FALSE(comment.ok());
  EXPECT_EQ(comment.error().message(),
            "This extension's manifest.json could not be read: unterminated comment");
  EXPECT_TRUE(comment.error().is(unterminatedCommentError()));

  manifest("[\"name\"]");
  EXPECT_TRUE(prepare().error().message().starts_with(
      "This extension's manifest.json could not be read: "));

  // With no locale files the placeholder resolves to an empty text, so it counts as no name, just
  // like blanks or a number. A bare null is taken as a manifest without members, whereas the array
  // above is refused as unreadable.
  const char* nameless[] = {R"({"name": "__MSG_appName__"})", R"({"name": "   "})",
                            R"({"name": 5})", "null"};
  for (const char* text : nameless) {
    SCOPED_TRACE(text);
    manifest(text);
    Result<Manifest> result = prepare();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), noNameError());
    EXPECT_EQ(result.error().message(), "This extension's manifest has no name.");
  }
}

TEST_F(PrepareTest, AStoreInstallWritesTheKeyAndTheIdentifierReadsBackEqual) {
  manifest(
      "{\n"
      "  // comments are lost in the rewrite\n"
      "  \"name\": \"Store <extension> & co\",\n"
      "  \"version\": \"1.0\",\n"
      "  \"manifest_version\": 3,\n"
      "  \"key\": \"an old key\",\n"
      "  \"ratio\": 1.50,\n"
      "  \"permissions\": [\"<all_urls>\"],\n"
      "}\n");
  const std::string& key = testing::firstKey().publicKey();
  // The given key replaces the old one in the file, and the identifier is derived from the given
  // key.
  Result<Manifest> store = Prepare(temp_.path(), key, "en");
  ASSERT_TRUE(store.ok()) << store.error().message();
  EXPECT_EQ(store.value().ID, idFromKey(key));

  const std::string text = contentsOf(temp_ / "manifest.json");
  // The 8 skips the characters of "key": " up to the value, which then runs to the next quote. The
  // encoded key is taken from the file itself, so the comparison below fixes the layout around it,
  // while the second read proves that it decodes to the right key.
  const std::size_t keyStart = text.find("\"key\": \"") + 8;
  const std::string encoded = text.substr(keyStart, text.find('"', keyStart) - keyStart);
  EXPECT_EQ(text,
            "{\n"
            "  \"key\": \"" +
                encoded +
                "\",\n"
                "  \"manifest_version\": 3,\n"
                "  \"name\": \"Store <extension> & co\",\n"
                "  \"permissions\": [\n"
                "    \"<all_urls>\"\n"
                "  ],\n"
                "  \"ratio\": 1.50,\n"
                "  \"version\": \"1.0\"\n"
                "}\n");

  // The engine and a later local read derive the same identifier from the written key.
  Result<Manifest> reread = prepare();
  ASSERT_TRUE(reread.ok());
  EXPECT_EQ(reread.value().ID, store.value().ID);
}

TEST_F(PrepareTest, ALocalManifestKeyGivesTheIdentifierWhenValid) {
  // Gets the encoded form of the second key by letting a store install write it in a folder of its
  // own, so the test needs no encoder.
  const std::string keyText = [] {
    TempFolder folder;
    writeFile(folder / "manifest.json", R"({"name": "x"})");
    EXPECT_TRUE(Prepare(folder.path(), testing::secondKey().publicKey(), "en").ok());
    const std::string text = contentsOf(folder / "manifest.json");
    const std::size_t start = text.find("\"key\": \"") + 8;
    return text.substr(start, text.find('"', start) - start);
  }();
  // The doubled backslashes put JSON escapes into the manifest, which decode to a real line break
  // and tab inside the key. Such white space must not change the identifier.
  const std::string spaced = " " + keyText.substr(0, 40) + "\\n  " + keyText.substr(40) + "\\t";
  const std::pair<std::string, std::string> cases[] = {
      {keyText, idFromKey(testing::secondKey().publicKey())},
      {spaced, idFromKey(testing::secondKey().publicKey())},
      {"not base64!", ""},
      {keyText.substr(1), ""},
      {"", ""},
  };
  // A key that cannot be used is no failure: Prepare succeeds with an empty identifier. Dropping
  // the first character leaves the base64 text one short of whole groups of four. In every case a
  // local read must leave manifest.json as it was.
  for (const auto& [key, id] : cases) {
    SCOPED_TRACE(key);
    manifest(R"({"name": "Local", "key": ")" + key + "\"}");
    const std::string before = contentsOf(temp_ / "manifest.json");
    Result<Manifest> result = prepare();
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(result.value().ID, id);
    EXPECT_EQ(contentsOf(temp_ / "manifest.json"), before);
  }
}

TEST_F(PrepareTest, LocaleCandidatesStayInsideTheLocalesFolder) {
  // These two files are what a careless join would reach: from _locales, the name .. leads to the
  // outer messages.json and ../_locales/x leads back to the file of x. The names with a backslash,
  // a drive letter or NUL have a special meaning on Windows.
  writeFile(temp_ / "messages.json", R"({"name": {"message": "outside"}})");
  writeFile(temp_ / "_locales/x/messages.json", R"({"name": {"message": "x"}})");
  const char* defaults[] = {"..", "x/..", "../_locales/x", "x\\..", "C:x", "NUL"};
  for (const char* locale : defaults) {
    SCOPED_TRACE(locale);
    EXPECT_TRUE(localeMessages(temp_ / "_locales/x", locale, "").empty());
    EXPECT_TRUE(localeMessages(temp_.path(), locale, "").empty());
  }
  // The plain name finds the very file that ../_locales/x points at, so that one came back empty
  // because of its form.
  EXPECT_EQ(localeMessages(temp_.path(), "x", "").at("name"), "x");
}

TEST_F(PrepareTest, BrokenLocaleFilesAreIgnored) {
  messages("en", R"({"a": {"message": "default"}, "b": {"message": "default b"}})");
  // Text that does not parse, an entry or message of the wrong type and a top-level array must
  // each leave the default messages standing. The files lie in de, which de-AT falls back to.
  const char* broken[] = {"{not json", R"({"a": "not an entry"})", R"({"a": {"message": 5}})",
                          R"(["a"])"};
  for (const char* text : broken) {
    SCOPED_TRACE(text);
    messages("de", text);
    EXPECT_EQ(localeMessages(temp_.path(), "en", "de-AT"),
              (LocaleMessages{{"a", "default"}, {"b", "default b"}}));
  }
  // Unlike a wrong type, null counts as an empty text, both for an entry and for its message. The
  // upper-case A replaces the default a, and b stays because de does not define it.
  messages("de", R"({"A": {"message": "deutsch", "description": "ignored"}, "c": null,
                     "d": {"message": null}})");
  EXPECT_EQ(localeMessages(temp_.path(), "en", "de-AT"),
            (LocaleMessages{{"a", "deutsch"}, {"b", "default b"}, {"c", ""}, {"d", ""}}));
}

TEST_F(PrepareTest, NamedPlaceholdersTakeTheirContent) {
  // The literal needs its own delimiter because the content "$1 ($2)" holds a bracket followed by
  // a quote, which would end a plain raw string. $User$ finds the placeholder user despite its
  // case; $$5, $1 and the undefined $missing$ stay as written.
  messages("en", R"json({"greet": {"message": "Hi $User$, $$5 off, $missing$ and $1",
                                    "placeholders": {"user": {"content": "$1 ($2)"}}},
                         "plain": {"message": "$user$", "placeholders": "not an object"}})json");
  EXPECT_EQ(
      localeMessages(temp_.path(), "en", ""),
      (LocaleMessages{{"greet", "Hi $1 ($2), $$5 off, $missing$ and $1"}, {"plain", "$user$"}}));
}

TEST(Localize, ReplacesMessagesByTheirLowerCaseName) {
  const LocaleMessages messages = {{"name", "Ad Blocker"}, {"a__b", "long"}, {"x@y", "at"}};
  // An unknown but well-formed name becomes empty, while a malformed one stays as text: __MSG___
  // leaves no room for a name and bad-name has a hyphen. Names reach as far as they can, so
  // __MSG___MSG_name__ is one reference to the unknown name __MSG_name and gives an empty text,
  // not "Ad Blocker".
  const std::pair<std::string, std::string> cases[] = {
      {"__MSG_name__", "Ad Blocker"},
      {"__MSG_NAME__", "Ad Blocker"},
      {"  __MSG_name__ (beta) ", "Ad Blocker (beta)"},
      {"__MSG_missing__", ""},
      {"__MSG_name__ and __MSG_x@y__", "Ad Blocker and at"},
      {"__MSG_a__b__", "long"},  // the name is as long as it can be
      {"__MSG___", "__MSG___"},
      {"__MSG_bad-name__", "__MSG_bad-name__"},
      {"__MSG___MSG_name__", ""},
      {"plain", "plain"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(localize(text, messages), expected);
  }
}

TEST(StringList, KeepsTrimmedNonEmptyTexts) {
  // Entries of other types are skipped rather than converted, and the nested list is not
  // flattened. A value that is no array gives an empty list instead of an error.
  EXPECT_EQ(stringList(Json::parse(R"([" a ", 1, "", null, "b", ["c"]])")),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(stringList(Json::parse(R"("a")")).empty());
  EXPECT_TRUE(stringList(Json::parse(R"({"a": "b"})")).empty());
}

}  // namespace
}  // namespace pembrel::extension
