/*
 * Checks the embedded front-end assets through their lookup function and their table: which path
 * spellings reach the page, whether the page's own links resolve, whether binary content survives,
 * and whether the table stays ordered.
 */
#include "pembrel/frontend_assets.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace pembrel {
namespace {

TEST(FrontendAssets, RootAndIndexServeThePage) {
  for (const char* path : {"", "/", "index.html", "/index.html"}) {
    const Asset* asset = findFrontendAsset(path);
    ASSERT_NE(asset, nullptr) << path;
    EXPECT_EQ(asset->path, "index.html");
    EXPECT_EQ(asset->mime, "text/html; charset=utf-8");
    EXPECT_NE(asset->bytes.find("<div id=\"root\"></div>"), std::string_view::npos);
  }
}

TEST(FrontendAssets, EveryFileTheIndexLinksIsEmbedded) {
  const std::string index(findFrontendAsset("/")->bytes);
  // Captures only double-quoted paths that start with a slash; other links are not checked.
  const std::regex reference("(?:src|href)=\"(/[^\"]+)\"");
  int references = 0;
  for (std::sregex_iterator it(index.begin(), index.end(), reference), end; it != end; ++it) {
    const std::string path = (*it)[1];
    const Asset* asset = findFrontendAsset(path);
    ASSERT_NE(asset, nullptr) << path;
    EXPECT_FALSE(asset->bytes.empty()) << path;
    ++references;
  }
  // Without a minimum, a pattern that matched nothing would let the loop pass without checking a
  // link.
  EXPECT_GE(references, 3);  // the icon, the script module and the stylesheet
}

TEST(FrontendAssets, BinaryFilesKeepEveryByte) {
  const Asset* logo = findFrontendAsset("/pembrel-logo.png");
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->mime, "image/png");
  ASSERT_GT(logo->bytes.size(), 8u);
  // The signature mixes CR LF, a lone LF and a byte above 127, so newline conversion or text
  // re-encoding would show here.
  EXPECT_EQ(logo->bytes.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
}

TEST(FrontendAssets, TableIsSortedAndTypedAndUnknownPathsAreMissing) {
  const auto assets = frontendAssets();
  ASSERT_FALSE(assets.empty());
  // The strict comparison also rules out duplicate paths.
  for (size_t i = 1; i < assets.size(); ++i)
    EXPECT_LT(assets[i - 1].path, assets[i].path);
  for (const Asset& asset : assets) {
    EXPECT_FALSE(asset.mime.empty()) << asset.path;
    EXPECT_NE(asset.path.front(), '/') << asset.path;
  }
  EXPECT_EQ(findFrontendAsset("/missing.js"), nullptr);
  EXPECT_EQ(findFrontendAsset("/assets"), nullptr);
  EXPECT_EQ(findFrontendAsset("../index.html"), nullptr);
}

}  // namespace
}  // namespace pembrel
