#include "app/favicons.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <thread>

#include "base/base64.h"
#include "base/url.h"
#include "controller_fixture.h"

namespace pembrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Favicons : public ::testing::Test {
 protected:
  TemporaryFolder temporary;
  const fs::path cache = temporary.path() / "Data" / "Favicons";

  static std::string pngData(const std::string& bytes) {
    return "data:image/png;base64," + encodeBase64(bytes);
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(cache, error)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::optional<shell::AssetResponse> get(const std::string& path) {
    return app::faviconRoute(cache)(shell::AssetRequest{"GET", path});
  }
  static std::string siteName(int i) { return "https://site" + std::to_string(i) + ".test/"; }
};

TEST_F(Favicons, OriginsNameSitesTheWayBrowsersDo) {
  struct Case {
    const char* address;
    const char* origin;
  };
  for (const Case& c : {
           Case{"https://Example.COM:443/path?q#f", "https://example.com"},
           Case{"https://example.com", "https://example.com"},
           Case{"HTTPS://example.com/", "https://example.com"},
           Case{"http://example.com:80/", "http://example.com"},
           Case{"http://example.com:8080/a", "http://example.com:8080"},
           Case{"https://example.com:80/", "https://example.com:80"},
           Case{"http://[::1]:8080/", "http://[::1]:8080"},
           Case{"http://[::1]/", "http://[::1]"},
           Case{"https://user:secret@example.com/", "https://example.com"},
           Case{"file:///home/me/page.html", ""},
           Case{"about:blank", ""},
           Case{"data:text/html,hi", ""},
           Case{"https:///nohost", ""},
           Case{"example.com", ""},
           Case{"", ""},
           Case{"http://exa mple.com/", ""},
       }) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(app::faviconOrigin(c.address), c.origin);
  }
  // One site, one file: the first 16 bytes of the origin's SHA-256 digest.
  EXPECT_EQ(app::faviconFile(cache, "https://example.com").filename().string().size(), 36u);
  EXPECT_EQ(app::faviconFile(cache, "https://example.com"),
            app::faviconFile(cache, app::faviconOrigin("https://EXAMPLE.com:443/other")));
  EXPECT_NE(app::faviconFile(cache, "https://example.com"),
            app::faviconFile(cache, "http://example.com:8080"));
}

TEST_F(Favicons, AnIconIsSharedByTheAddressesOfOneSiteAndServed) {
  app::saveFavicon(cache, "https://Example.COM:443/first", pngData("\x89PNG site icon"));
  EXPECT_EQ(files().size(), 1u);

  std::optional<shell::AssetResponse> served =
      get("/favicon?url=" + escapeQueryComponent("https://example.com/other/page?x=1"));
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);
  EXPECT_EQ(served->contentType, "image/png");
  EXPECT_EQ(served->body, "\x89PNG site icon");

  // The same site over http on another port is another site.
  std::optional<shell::AssetResponse> other =
      get("/favicon?url=http%3A%2F%2Fexample.com%3A8080%2F");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 404);

  // The cache is the browser's own: owner-only folder and files.
  struct stat info {};
  ASSERT_EQ(stat(cache.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(app::faviconFile(cache, "https://example.com").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(Favicons, OnlyPngDataAddressesOfAtMost131072BytesAreStored) {
  struct Case {
    const char* name;
    std::string address;
    std::string favicon;
    bool stored;
  };
  for (const Case& c : {
           Case{"limit", siteName(1), pngData(std::string(131072, 'x')), true},
           Case{"one byte more", siteName(2), pngData(std::string(131073, 'x')), false},
           Case{"not PNG", siteName(3), "data:image/x-icon;base64," + encodeBase64("icon"), false},
           Case{"not Base64", siteName(4), "data:image/png;base64,%%%%", false},
           Case{"unpadded Base64", siteName(5), "data:image/png;base64,aWNvbg", false},
           Case{"empty", siteName(6), "data:image/png;base64,", false},
           Case{"a file page", "file:///home/me/page.html", pngData("icon"), false},
           Case{"about:blank", "about:blank", pngData("icon"), false},
       }) {
    SCOPED_TRACE(c.name);
    app::saveFavicon(cache, c.address, c.favicon);
    const std::string origin = app::faviconOrigin(c.address);
    EXPECT_EQ(!origin.empty() && fs::exists(app::faviconFile(cache, origin)), c.stored);
  }
  EXPECT_EQ(files().size(), 1u);  // and no temporary file stays behind
}

TEST_F(Favicons, TheSameIconAgainOnlyMarksTheSiteAsRecent) {
  app::saveFavicon(cache, siteName(1), pngData("icon"));
  const fs::path file = app::faviconFile(cache, app::faviconOrigin(siteName(1)));
  const fs::file_time_type old = fs::file_time_type::clock::now() - 24h;
  fs::last_write_time(file, old);
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);

  app::saveFavicon(cache, siteName(1), pngData("icon"));
  struct stat after {};
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // the same file, not a replacement
  EXPECT_GT(fs::last_write_time(file), old + 23h);

  // A different icon replaces the file.
  app::saveFavicon(cache, siteName(1), pngData("new icon"));
  EXPECT_EQ(readFile(file).value(), "new icon");
  EXPECT_EQ(files().size(), 1u);
}

TEST_F(Favicons, TheCacheForgetsTheSitesSeenLeastRecentlyBeyond256) {
  const fs::file_time_type start = fs::file_time_type::clock::now() - 1000h;
  const auto fileOf = [&](int i) {
    return app::faviconFile(cache, app::faviconOrigin(siteName(i)));
  };
  for (int i = 0; i < 256; ++i) {
    app::saveFavicon(cache, siteName(i), pngData("icon " + std::to_string(i)));
    fs::last_write_time(fileOf(i), start + std::chrono::hours(i));
  }
  ASSERT_EQ(files().size(), 256u);
  // Site 0 is seen again, so site 1 is now the one seen least recently.
  app::saveFavicon(cache, siteName(0), pngData("icon 0"));

  app::saveFavicon(cache, siteName(256), pngData("icon 256"));
  EXPECT_EQ(files().size(), 256u);
  EXPECT_TRUE(fs::exists(fileOf(0)));
  EXPECT_FALSE(fs::exists(fileOf(1)));
  EXPECT_TRUE(fs::exists(fileOf(2)));
  EXPECT_TRUE(fs::exists(fileOf(256)));
}

TEST_F(Favicons, ConcurrentSavesKeepTheLimit) {
  std::vector<std::thread> savers;
  for (int thread = 0; thread < 4; ++thread) {
    savers.emplace_back([&, thread] {
      for (int i = 0; i < 80; ++i) {
        const int site = thread * 80 + i;
        app::saveFavicon(cache, siteName(site), pngData("icon " + std::to_string(site)));
      }
    });
  }
  for (std::thread& saver : savers) {
    saver.join();
  }
  const std::vector<std::string> names = files();
  EXPECT_EQ(names.size(), 256u);
  for (const std::string& name : names) {
    EXPECT_TRUE(name.ends_with(".png")) << name;
  }
}

TEST_F(Favicons, TheRouteAnswersOnlyItsOwnPath) {
  app::saveFavicon(cache, "https://example.com/", pngData("icon"));
  struct Case {
    std::string path;
    int status;  // 0: passed on to the front end's files
  };
  for (const Case& c : {
           Case{"/favicon?url=https%3A%2F%2Fexample.com%2F", 200},
           Case{"/favicon?url=https://example.com/a+b", 200},
           Case{"/favicon?other=1&url=https%3A%2F%2FEXAMPLE.com%3A443", 200},
           Case{"/favicon?url=https%3A%2F%2Fexample.com%2F#fragment", 200},
           Case{"/favicon?url=https%3A%2F%2Funknown.test%2F", 404},
           Case{"/favicon?url=file%3A%2F%2F%2Fetc%2Fpasswd", 404},
           Case{"/favicon?url=about%3Ablank", 404},
           Case{"/favicon?url=data%3Atext%2Fhtml%2Chi", 404},
           Case{"/favicon?url=https%3A%2F%2Fexample.com%ZZ", 404},
           Case{"/favicon?url=", 404},
           Case{"/favicon", 404},
           Case{"/favicon.ico", 0},
           Case{"/favicon.png?url=https%3A%2F%2Fexample.com%2F", 0},
           Case{"/favicons", 0},
           Case{"/favicon/", 0},
           Case{"/", 0},
           Case{"/index.html", 0},
       }) {
    SCOPED_TRACE(c.path);
    std::optional<shell::AssetResponse> answer = get(c.path);
    if (c.status == 0) {
      EXPECT_FALSE(answer);
      continue;
    }
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(answer->body, "icon");
    }
  }
}

}  // namespace
}  // namespace pembrel::testing
