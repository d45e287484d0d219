/*
 * Checks the rules behind the page tools on plain values, with no page running: the accepted zoom
 * factors, the script text for a search, the event made from a source script's result, and the
 * website whose data may be cleared.
 */
#include "browser/page_tool_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pembrel::browser {
namespace {

TEST(PageToolRules, ZoomFactorsFrom25To500PercentAreAccepted) {
  // NaN compares false with every number, so a test for too small or too large alone would let it
  // through.
  const struct {
    double factor;
    bool accepted;
  } cases[] = {
      {0.25, true},
      {5, true},
      {1, true},
      {0.24, false},
      {5.01, false},
      {std::nan(""), false},
      {std::numeric_limits<double>::infinity(), false},
  };
  for (const auto& c : cases) {
    const Status status = checkZoom(c.factor);
    EXPECT_EQ(status.ok(), c.accepted) << c.factor;
    if (!status.ok()) {
      EXPECT_EQ(status.error().message(), "zoom must be between 25% and 500%");
    }
  }
}

TEST(PageToolRules, FindPassesTheQueryAsAJsonString) {
  // The flag lands in the backwards argument of window.find; wrapping around stays on in both
  // directions.
  EXPECT_EQ(findScript(R"(say "hi")", true),
            R"(window.find("say \"hi\"",false,true,true,false,false,false))");
  EXPECT_EQ(findScript("x", false), R"(window.find("x",false,false,true,false,false,false))");
}

TEST(PageToolRules, SourceIsTheScriptsStringOrAClearError) {
  // The script's result is JSON text, so the outer quotes belong to the input and are gone from
  // the event.
  const Event text = sourceEvent("t1", Result<std::string>(std::string(R"("<html></html>")")));
  EXPECT_EQ(text.Type, "source");
  EXPECT_EQ(text.TabID, "t1");
  EXPECT_EQ(text.Text, "<html></html>");
  EXPECT_EQ(text.Error, "");
  EXPECT_EQ(sourceEvent("t1", Result<std::string>(std::string("null"))).Error,
            "The page did not return source text.");
  EXPECT_EQ(
      sourceEvent("t1", Result<std::string>(Error("script failed: HRESULT 0x80004005"))).Error,
      "script failed: HRESULT 0x80004005");
}

TEST(PageToolRules, SiteDataNeedsAWebsite) {
  for (const char* address : {"about:blank", "file:///C:/page.html", "https://", "not a url"}) {
    const Result<Url> site = websiteOf(address);
    ASSERT_FALSE(site.ok()) << address;
    EXPECT_EQ(site.error().message(), "open a website before clearing site data");
  }
  const Result<Url> site = websiteOf("https://shop.test:8443/cart");
  ASSERT_TRUE(site.ok());
  EXPECT_EQ(site.value().scheme + "://" + site.value().hostWithPort(), "https://shop.test:8443");
}

}  // namespace
}  // namespace pembrel::browser
