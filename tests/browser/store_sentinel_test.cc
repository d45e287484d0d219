/*
 * Checks which addresses count as a store item's page, giving the item's id or an empty text, and
 * which addresses carry the sentinel prefix.
 */
#include "browser/store_sentinel.h"

#include <gtest/gtest.h>

namespace pembrel::browser {
namespace {

// An extension id is 32 letters from a to p; the table below spoils it by dropping one letter or
// by ending it in q.
constexpr char kID[] = "abcdefghijklmnopabcdefghijklmnop";

TEST(StoreDetailID, ReadsTheItemOfAStoreDetailPage) {
  struct Case {
    std::string address;
    std::string id;
  };
  const std::string id = kID;
  // At most one non-empty segment may stand between /detail/ and the id, and at most one slash may
  // follow it. The host has to stand alone: even :443, the default port of https, is refused. The
  // last row puts 1 << 20, or 1048576, characters before the id.
  const Case cases[] = {
      {"https://chromewebstore.google.com/detail/" + id, id},
      {"https://chromewebstore.google.com/detail/" + id + "/", id},
      {"https://chromewebstore.google.com/detail/some-name/" + id, id},
      {"https://chromewebstore.google.com/detail/some-name/" + id + "?hl=en", id},
      {"https://example.com/detail/" + id, ""},
      {"https://chromewebstore.google.com:443/detail/" + id, ""},
      {"https://user@chromewebstore.google.com/detail/" + id, ""},
      {"http://chromewebstore.google.com/detail/" + id, ""},
      {"https://chromewebstore.google.com/detail/" + id.substr(1), ""},
      {"https://chromewebstore.google.com/detail/abcdefghijklmnopabcdefghijklmnoq", ""},
      {"https://chromewebstore.google.com/detail/a/b/" + id, ""},
      {"https://chromewebstore.google.com/detail//" + id, ""},
      {"https://chromewebstore.google.com/detail/" + id + "//", ""},
      {"https://chromewebstore.google.com/details/" + id, ""},
      {"not a url", ""},
      // A page can make its address as long as it likes.
      {"https://chromewebstore.google.com/detail/" + std::string(1 << 20, 'x') + "/" + id, id},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(storeDetailID(c.address), c.id) << c.address;
  }
}

TEST(StoreSentinel, RecognisesOnlyTheSentinelPrefix) {
  EXPECT_TRUE(isStoreSentinel(std::string(kStoreSentinelPrefix) + kID));
  EXPECT_FALSE(isStoreSentinel("https://pembrel-store.invalid/other/"));
  EXPECT_FALSE(isStoreSentinel("http://pembrel-store.invalid/add/x"));
  // Host and prefix are separate constants, and this keeps them in step when one is changed.
  EXPECT_TRUE(std::string(kStoreSentinelPrefix).find(kStoreSentinelHost) != std::string::npos);
}

}  // namespace
}  // namespace pembrel::browser
