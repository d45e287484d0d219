#include "extension/store.h"

#include <gtest/gtest.h>

#include "extension/errors.h"

namespace pembrel::extension {
namespace {

constexpr const char* kId = "abcdefghijklmnopabcdefghijklmnop";

struct LinkCase {
  std::string link;
  const Error* error;  // null: the link names kId
};

TEST(StoreID, ReadsTheIdentifierOrRefusesTheLink) {
  const Error* notStore = &notStoreLinkError();
  const Error* noExtension = &noExtensionInLinkError();
  const std::string id = kId;
  const LinkCase cases[] = {
      {"https://chromewebstore.google.com/detail/some-name/" + id, nullptr},
      {"https://chromewebstore.google.com/detail/some-name/" + id + "/", nullptr},
      {"https://chromewebstore.google.com/detail/some-name/" + id + "?hl=en", nullptr},
      {"https://chromewebstore.google.com/detail/some-name/" + id + "#reviews", nullptr},
      {"https://chromewebstore.google.com/detail/" + id, nullptr},
      {"https://chromewebstore.google.com//detail//name//" + id + "//", nullptr},
      {"  https://chromewebstore.google.com/detail/x/" + id + "\n", nullptr},
      {"HTTPS://CHROMEWEBSTORE.GOOGLE.COM/detail/x/" + id, nullptr},
      {"https://chrome.google.com/webstore/detail/name/" + id, nullptr},
      {"https://chrome.google.com/webstore/detail/" + id, nullptr},
      // Only the last piece is examined.
      {"https://chromewebstore.google.com/detail/some-name/" + id + "/reviews", noExtension},
      {"https://chromewebstore.google.com/detail/some-name/abcdefghijklmnopabcdefghijklmnoq",
       noExtension},
      {"https://chromewebstore.google.com/detail/some-name/" + id.substr(1), noExtension},
      {"https://chromewebstore.google.com/detail/some-name/" + id + "a", noExtension},
      {"https://chromewebstore.google.com/detail/some-name/ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP",
       noExtension},
      {"https://chromewebstore.google.com/category/" + id, noExtension},
      {"https://chromewebstore.google.com/", noExtension},
      {"https://chrome.google.com/detail/" + id, noExtension},
      {"https://chrome.google.com/webstore/" + id, noExtension},
      {"https://chromewebstore.google.com:443/detail/x/" + id, notStore},
      {"https://chromewebstore.google.com:8443/detail/x/" + id, notStore},
      {"http://chromewebstore.google.com/detail/x/" + id, notStore},
      {"https://user@chromewebstore.google.com/detail/x/" + id, notStore},
      {"https://evil.example/detail/x/" + id, notStore},
      {"https://chromewebstore.google.com.evil.example/detail/x/" + id, notStore},
      {"chromewebstore.google.com/detail/x/" + id, notStore},
      {"", notStore},
      {"not a link at all", notStore},
  };
  for (const LinkCase& test : cases) {
    SCOPED_TRACE(test.link);
    Result<std::string> result = StoreID(test.link);
    if (test.error == nullptr) {
      ASSERT_TRUE(result.ok()) << result.error().message();
      EXPECT_EQ(result.value(), id);
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), *test.error) << result.error().message();
    }
  }
}

TEST(StoreID, MessagesAreTheUsersSentences) {
  EXPECT_EQ(StoreID("ftp://x").error().message(),
            "Paste an HTTPS extension detail link from the Chrome Web Store.");
  EXPECT_EQ(StoreID("https://chromewebstore.google.com/").error().message(),
            "This Chrome Web Store link does not identify an extension.");
}

TEST(DownloadURL, AsksTheUpdateServiceForACrx3Package) {
  EXPECT_EQ(DownloadURL(kId, ""),
            std::string("https://clients2.google.com/service/update2/crx?acceptformat=crx3&"
                        "prodversion=140.0.0.0&response=redirect&x=id%3D") +
                kId + "%26installsource%3Dondemand%26uc");
  EXPECT_EQ(DownloadURL(kId, "131.0.2903.70"),
            std::string("https://clients2.google.com/service/update2/crx?acceptformat=crx3&"
                        "prodversion=131.0.2903.70&response=redirect&x=id%3D") +
                kId + "%26installsource%3Dondemand%26uc");
}

TEST(IsUpdateService, AcceptsOnlySecureAddressesOnTheThreeHosts) {
  const std::pair<std::string, bool> cases[] = {
      {"https://clients2.google.com/service/update2/crx", true},
      {"https://clients2.googleusercontent.com/crx/blobs/x", true},
      {"https://update.googleapis.com/service/update2/crx", true},
      {"https://CLIENTS2.Google.com/x", true},
      {"https://clients2.google.com:443/x", true},
      {"https://clients2.google.com:8443/x", false},
      {"http://clients2.google.com/x", false},
      {"https://user:pass@clients2.google.com/x", false},
      {"https://clients2.google.com.evil.example/x", false},
      {"https://evil.example/clients2.google.com", false},
      {"https://chromewebstore.google.com/detail/x", false},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    Result<Url> address = Url::parse(text);
    ASSERT_TRUE(address.ok());
    EXPECT_EQ(isUpdateService(address.value()), expected);
  }
}

}  // namespace
}  // namespace pembrel::extension
